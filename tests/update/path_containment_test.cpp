#include "platform/platform.h"
#include "update/path_containment.h"

#include <gtest/gtest.h>

namespace zento {
namespace {

TEST(ResolveInside, NamesThatLeadOutAreRefused) {
    const std::filesystem::path base = "/opt/zento";
    for (const char* name :
         {"", "/etc/passwd", "\\Windows\\x.dll", "C:/x", "c:x", "C:\\x", "\\\\server\\share\\x",
          "//server/share/x", "..", "../x", "a/../../x", "a\\..\\..\\x", "./../x", "a/b/../../../x",
          "\\\\?\\C:\\x", "C:", "a/C:/x", "a\\c:x", "a/b/Z:"}) {
        EXPECT_EQ(resolve_inside(base, name), std::nullopt) << name;
    }
}

TEST(ResolveInside, NamesThatStayInsideAreNormalisedAndJoined) {
    const std::filesystem::path base = "/opt/zento";
    struct Case {
        const char* name;
        std::filesystem::path expected;
    };
    for (const Case& c :
         {Case{"Zento.exe", base / "Zento.exe"}, Case{"plugins/old.dll", base / "plugins" / "old.dll"},
          Case{"plugins\\old.dll", base / "plugins" / "old.dll"}, Case{"a/../b", base / "b"},
          Case{"a\\..\\b", base / "b"}, Case{"./a//b/./c", base / "a" / "b" / "c"},
          Case{"data/", base / "data"}, Case{"a/..", base}, Case{"1:x", base / "1:x"},
          Case{"tiếng việt/tệp.txt", base / platform::path_from_utf8("tiếng việt/tệp.txt")}}) {
        EXPECT_EQ(resolve_inside(base, c.name), c.expected) << c.name;
    }
}

} // namespace
} // namespace zento
