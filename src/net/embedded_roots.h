#pragma once
// Root certificates embedded at build time as DER, each with its subject name's DER (tag and length
// included), sorted by the subject's bytes: a chain's issuer finds its candidates without decoding the rest.

#include <span>

namespace zento::net {

struct RootCertificate {
    std::span<const unsigned char> subject;
    std::span<const unsigned char> der;
};

// Mozilla's root list, as the build machine's ca-certificates package ships it.
extern const std::span<const RootCertificate> mozilla_roots;

// The roots of sorted (a table in the order above) whose subject is exactly subject, in table order.
std::span<const RootCertificate> roots_with_subject(std::span<const RootCertificate> sorted,
                                                    std::span<const unsigned char> subject);

} // namespace zento::net
