#include "catalogue/catalogue.h"

#include <gtest/gtest.h>
#include <string_view>

namespace zento {
namespace {

TEST(Catalogue, TextsReadAsWritten) {
    struct Case {
        std::string_view entry;
        std::string_view expected;
    };
    for (const Case& c : {
             Case{text::APP_NAME, "Zento Updater"},
             Case{text::WINDOW_TITLE, "Zento Updater"},
             Case{text::PREPARING, "Đang chuẩn bị cập nhật..."},
             Case{text::CHECKING_VERSION, "Đang kiểm tra phiên bản mới..."},
             Case{text::NEW_VERSION, "Phiên bản mới: {}"},
             Case{text::WAITING_FOR_APP, "Đang chờ Zento đóng..."},
             Case{text::CLOSING_PROCESSES, "Đang đóng {}..."},
             Case{text::PROCESS_ITEM, "{} (pid {})"},
             Case{text::PROCESS_ITEM_WITH_PATH, "{} (pid {}, {})"},
             Case{text::LIST_SEPARATOR, ", "},
             Case{text::REMOVING_OLD_FILES, "Đang xóa file cũ..."},
             Case{text::REMOVED_OLD_FILES, "Đã xóa {} file cũ"},
             Case{text::DOWNLOADING, "Đang tải bản cập nhật..."},
             Case{text::DOWNLOADING_PERCENT, "Đang tải bản cập nhật... {}%"},
             Case{text::DOWNLOADED_MB, "Đã tải {} MB"},
             Case{text::EXTRACTING, "Đang giải nén..."},
             Case{text::EXTRACTING_COUNT, "Đang giải nén... {}/{}"},
             Case{text::EXTRACTED, "Giải nén xong"},
             Case{text::LAUNCHING, "Đang mở {}..."},
             Case{text::COMPLETED, "Cập nhật hoàn tất"},
             Case{text::FAILURE_TITLE, "Cập nhật thất bại"},
             Case{text::CLOSE_BUTTON, "Đóng"},
             Case{text::CONNECT_FAILED, "Không kết nối được máy chủ: {}"},
             Case{text::READ_FAILED, "Không đọc được phản hồi: {}"},
             Case{text::RESPONSE_TOO_BIG, "response body is too big to be read as text"},
             Case{text::INVALID_JSON, "JSON không hợp lệ: {}"},
             Case{text::SUCCESS_FALSE, "Server trả về success = false"},
             Case{text::NO_DOWNLOAD_LINK, "Không có link tải bản mới"},
             Case{text::UNSIGNED_PACKAGE, "Bản cập nhật không có chữ ký"},
             Case{text::INVALID_SIGNATURE, "Chữ ký bản cập nhật không hợp lệ: {}"},
             Case{text::BUILD_KEYS_MALFORMED, "this build's keys do not parse ({})"},
             Case{text::SIGNATURE_NOT_TEXT, "the signature member is not a string"},
             Case{text::SIGNATURE_TOO_LONG, "the signature member is {} bytes, more than {}"},
             Case{text::NOT_A_SIGNATURE, "neither a minisign signature nor base64 of one"},
             Case{text::UNTRUSTED_KEY, "key id {} is not trusted by this updater"},
             Case{text::COMMENT_MISMATCH, "the trusted comment does not match its signature"},
             Case{text::INSTRUCTIONS_MISMATCH, "the manifest's instructions differ from the signed ones"},
             Case{text::PACKAGE_MISMATCH, "the package does not match its signature"},
             Case{text::APP_STILL_RUNNING, "Ứng dụng Zento chưa đóng nên app update không thể ghi đè ({})"},
             Case{text::DOWNLOAD_FAILED, "Tải ZIP thất bại: {}"},
             Case{text::DOWNLOAD_FAILED_STATUS, "Tải ZIP thất bại: HTTP {}"},
             Case{text::NO_BYTE_RANGE, "Máy chủ không trả đoạn byte (HTTP {})"},
             Case{text::PART_CUT_SHORT, "Kết nối đóng trước khi tải đủ đoạn"},
             Case{text::SIZE_MISMATCH, "File tải thiếu ({} / {} byte)"},
             Case{text::OUT_OF_MEMORY, "Không đủ bộ nhớ để tải bản cập nhật ({} byte)"},
             Case{text::ZIP_INVALID, "Zip lỗi: {}"},
             Case{text::ZIP_ENTRY, "Zip entry: {}"},
             Case{text::CANNOT_WRITE, "Không ghi được {}: {}"},
             Case{text::EXE_MISSING, "Không thấy {} sau khi giải nén"},
             Case{text::CANNOT_START, "Không khởi động {}: {}"},
         }) {
        EXPECT_EQ(c.entry, c.expected);
    }
}

TEST(Catalogue, PercentsOfTheSteps) {
    struct Case {
        double entry;
        double expected;
    };
    for (const Case& c : {
             Case{percent::PREPARING, 0},
             Case{percent::CHECKING_VERSION, 4},
             Case{percent::NEW_VERSION, 10},
             Case{percent::WAITING_FOR_APP, 12},
             Case{percent::CLOSING_PROCESSES, 18},
             Case{percent::REMOVING_OLD_FILES, 28},
             Case{percent::REMOVED_OLD_FILES, 34},
             Case{percent::DOWNLOADING, 36},
             Case{percent::DOWNLOAD_BAR_PER_PERCENT, 0.48},
             Case{percent::DOWNLOADED_MB, 86},
             Case{percent::EXTRACTING, 88},
             Case{percent::EXTRACTED, 94},
             Case{percent::LAUNCHING, 98},
             Case{percent::COMPLETED, 100},
         }) {
        EXPECT_EQ(c.entry, c.expected);
    }
}

} // namespace
} // namespace zento
