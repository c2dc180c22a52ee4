/*
 * Checks that the embedded root table matches its PEM bundle, that lookup by subject returns
 * exactly the matching roots, and that TLS connections succeed only when a root's key fits as well
 * as its name. PEM files are decoded into DER and subject pairs, which are either compared with
 * the embedded table or sorted into a table of their own. The connection tests hand such a table
 * to a client and fetch from a local server whose certificate is chosen per case. They share one
 * test CA, so that tables and servers agree on the roots.
 */
#include "common/temp_dir.h"
#include "common/test_servers.h"
#include "common/whole_file.h"
#include "net/embedded_roots.h"
#include "net/https_client.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <string>
#include <vector>

namespace zento::net {
namespace {

using test::ServerCert;

using Bytes = std::vector<unsigned char>;

struct Decoded {
    Bytes der;
    Bytes subject;
};

struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

// The DER pointer belongs to the certificate, so the bytes are copied out before the certificate
// can be freed. A failure gives an empty subject.
Bytes subject_der(X509* certificate) {
    const unsigned char* der = nullptr;
    std::size_t size = 0;
    if (X509_NAME_get0_der(X509_get_subject_name(certificate), &der, &size) != 1) {
        return {};
    }
    return Bytes(der, der + size);
}

// Every certificate of a PEM text, as DER with its subject.
std::vector<Decoded> decode_pem(const std::string& pem) {
    std::vector<Decoded> decoded;
    // The BIO reads straight from the string's memory without a copy, so the text must stay alive
    // until BIO_free.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    for (;;) {
        // Null means no further certificate could be read, at the end of the text or at a block
        // that does not parse, so a damaged block also cuts off those after it.
        const Certificate certificate(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
        if (!certificate) {
            break;
        }
        // A null pointer makes i2d_X509 allocate the buffer itself, which is then ours to release
        // with OPENSSL_free once copied.
        unsigned char* der = nullptr;
        const int size = i2d_X509(certificate.get(), &der);
        decoded.push_back({Bytes(der, der + size), subject_der(certificate.get())});
        OPENSSL_free(der);
    }
    BIO_free(bio);
    return decoded;
}

// A file that cannot be read becomes an empty text, which decodes to no certificates instead of
// raising an error.
std::string read_text(const std::filesystem::path& path) {
    const auto bytes = read_whole_file(path).value_or(std::vector<std::uint8_t>{});
    return std::string(bytes.begin(), bytes.end());
}

// A table of roots in the order of net/embedded_roots.h, over certificates that it keeps.
class RootTable {
public:
    // Sorting has to come before the entries are filled, because they take over this order and
    // refer to the certificates in roots_. Lookup by subject relies on equal subjects standing
    // side by side; the stable sort keeps those in the order given.
    explicit RootTable(std::vector<Decoded> roots) : roots_(std::move(roots)) {
        std::ranges::stable_sort(roots_, std::ranges::lexicographical_compare, &Decoded::subject);
        for (const auto& root : roots_) {
            entries_.push_back({root.subject, root.der});
        }
    }
    std::span<const RootCertificate> entries() const { return entries_; }

private:
    std::vector<Decoded> roots_;
    std::vector<RootCertificate> entries_;
};

// --- the embedded table ---

TEST(EmbeddedRoots, HoldEveryRootOfTheBundleWithItsOwnSubjectInSubjectOrder) {
    const auto bundle = decode_pem(read_text(ZENTO_EMBEDDED_ROOTS_PEM));
    // Keeps an unreadable bundle, which decodes to nothing, from matching an empty table.
    ASSERT_GT(bundle.size(), 100u);
    ASSERT_EQ(mozilla_roots.size(), bundle.size());

    std::vector<Bytes> embedded;
    for (const RootCertificate& root : mozilla_roots) {
        SCOPED_TRACE(embedded.size());
        // d2i_X509 moves this pointer past what it parsed, which lets the check below notice
        // trailing bytes.
        const unsigned char* at = root.der.data();
        const Certificate certificate(d2i_X509(nullptr, &at, static_cast<long>(root.der.size())));
        ASSERT_TRUE(certificate);
        EXPECT_EQ(at, root.der.data() + root.der.size()); // the whole DER, no more
        EXPECT_EQ(Bytes(root.subject.begin(), root.subject.end()), subject_der(certificate.get()));
        embedded.emplace_back(root.der.begin(), root.der.end());
    }
    EXPECT_TRUE(std::ranges::is_sorted(mozilla_roots, std::ranges::lexicographical_compare,
                                       &RootCertificate::subject));
    std::vector<Bytes> expected;
    for (const auto& root : bundle) {
        expected.push_back(root.der);
    }
    // The bundle has its own order, so both sides are sorted by DER; comparing vectors also
    // notices a root that is doubled on one side.
    std::ranges::sort(embedded);
    std::ranges::sort(expected);
    EXPECT_EQ(embedded, expected);
}

TEST(EmbeddedRoots, ASubjectFindsEveryRootWithItAndNoOther) {
    // Subject c is b plus a zero byte, and {0x30} is a prefix of them all, so a comparison that
    // stops at the shorter length would return too many. All entries share one der, which leaves
    // the position in the table to tell them apart.
    const Bytes a{0x30, 0x01}, b{0x30, 0x02}, c{0x30, 0x02, 0x00}, missing{0x30, 0x03}, der{0x30};
    const std::vector<RootCertificate> table = {{a, der}, {b, der}, {b, der}, {b, der}, {c, der}};
    struct Case {
        Bytes subject;
        std::size_t first;
        std::size_t count;
    };
    for (const auto& [subject, first, count] :
         {Case{a, 0, 1}, Case{b, 1, 3}, Case{c, 4, 1}, Case{missing, 5, 0}, Case{Bytes{0x30}, 0, 0}}) {
        const auto found = roots_with_subject(table, subject);
        EXPECT_EQ(found.size(), count);
        if (count > 0) {
            // The result must be a view into the table itself, so for b it starts at entry 1 and
            // spans 3.
            EXPECT_EQ(found.data(), table.data() + first);
        }
    }
    EXPECT_TRUE(roots_with_subject({}, a).empty());
}

// --- a table in use ---

class TableTrust : public ::testing::Test {
protected:
    // Built once on first use and kept until the process ends, so the entries given to a client
    // stay valid throughout.
    static const RootTable& twins() {
        static const RootTable table(roots({ServerCert::TwinA, ServerCert::TwinB, ServerCert::Localhost}));
        return table;
    }
    static const RootTable& first_twin_only() {
        static const RootTable table(roots({ServerCert::TwinA}));
        return table;
    }

    static std::vector<Decoded> roots(std::initializer_list<ServerCert> signers) {
        std::vector<Decoded> all;
        for (const ServerCert signer : signers) {
            auto decoded = decode_pem(read_text(shared_ca().root_file(signer)));
            all.insert(all.end(), decoded.begin(), decoded.end());
        }
        return all;
    }

    // One CA for the process: the tables above are made from it and outlive every client.
    static const test::TestCa& shared_ca() {
        static const test::TestCa ca;
        return ca;
    }

    // The body of "/x" from a server with that certificate, or the failure's description.
    static std::string fetch(const RootTable& table, ServerCert cert) {
        // Server and client are new for each call. A failed request or read comes back as text
        // too, so one string comparison covers every outcome.
        test::ScriptedServer server(shared_ca(), cert);
        server.answer("/x", test::Answer{.body = "trusted"});
        const HttpsClient client(Trust{"", table.entries()});
        auto response = client.send(Request{"GET", server.url("/x"), {}});
        if (!response) {
            return response.error().description;
        }
        std::vector<std::uint8_t> buffer(64);
        auto count = response->read(buffer);
        return count ? std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*count))
                     : count.error();
    }
};

// The twins share their subject: whichever of them signed the server's certificate, it is found.
TEST_F(TableTrust, EveryRootWithTheNamedSubjectIsTried) {
    const Bytes twin_subject = roots({ServerCert::TwinA}).front().subject;
    // Without two roots under this subject the connections below would prove nothing about trying
    // more than one.
    ASSERT_EQ(roots_with_subject(twins().entries(), twin_subject).size(), 2u);
    // Whichever twin comes first in the table, one of the two twin servers needs the second
    // candidate, so stopping after the first match would fail here.
    for (const ServerCert cert : {ServerCert::TwinB, ServerCert::TwinA, ServerCert::Localhost}) {
        SCOPED_TRACE(static_cast<int>(cert));
        EXPECT_EQ(fetch(twins(), cert), "trusted");
    }
}

TEST_F(TableTrust, ASubjectAloneIsNoTrust) {
    struct Case {
        const char* name;
        ServerCert cert;
    };
    // For TwinB the lookup does find a root, TwinA's, but its key did not sign the server's
    // certificate.
    for (const auto& [name, cert] : {Case{"same subject, other key", ServerCert::TwinB},
                                     Case{"root not in the table", ServerCert::Localhost},
                                     Case{"untrusted root", ServerCert::Untrusted}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fetch(first_twin_only(), cert).find(": Connection Failed: ") != std::string::npos);
    }
    // The same table accepts its own twin, so the refusals above come from the certificates and
    // not from a table that trusts nothing.
    EXPECT_EQ(fetch(first_twin_only(), ServerCert::TwinA), "trusted");
}

// Extra roots beside table roots of the same subject: both are tried.
TEST_F(TableTrust, ExtraRootsAndTableRootsOfOneSubjectAreAllTried) {
    test::ScriptedServer server(shared_ca(), ServerCert::TwinA);
    server.answer("/x", test::Answer{.body = "trusted"});
    // The extra root is the twin that did not sign, so the connection succeeds only if the search
    // goes on to the table's root.
    const std::string twin_b = read_text(shared_ca().root_file(ServerCert::TwinB));
    const HttpsClient client(Trust{twin_b, first_twin_only().entries()});
    auto response = client.send(Request{"GET", server.url("/x"), {}});
    // The streamed part is evaluated only when the check fails, so error() is not called on a
    // response that holds a value.
    EXPECT_TRUE(response.has_value()) << response.error().description;
}

} // namespace
} // namespace zento::net
