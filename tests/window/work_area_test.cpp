#include "window/backend/work_area.h"

#include <gtest/gtest.h>

namespace zento {
namespace {

#ifdef _WIN32
TEST(WorkArea, TheSystemReportsOne) {
    const auto area = backend::query_work_area();
    ASSERT_TRUE(area);
    EXPECT_LT(area->left, area->right);
    EXPECT_LT(area->top, area->bottom);
}
#else
// Run without a display (DISPLAY is empty).
TEST(WorkArea, NoneWithoutADisplay) {
    EXPECT_FALSE(backend::query_work_area());
}
#endif

} // namespace
} // namespace zento
