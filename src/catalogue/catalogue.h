#pragma once
// Everything the user reads: the window's name, the texts of each step with the percent the bar shows
// beside them, the failure screen and the failure texts. "{}" marks a placeholder, filled in order by
// fill_text (common/text.h).

#include <string_view>

namespace zento {

namespace text {
inline constexpr std::string_view APP_NAME = "Zento Updater"; // the title of the status screen
inline constexpr std::string_view WINDOW_TITLE = "Zento Updater";

inline constexpr std::string_view PREPARING = "Đang chuẩn bị cập nhật...";
inline constexpr std::string_view CHECKING_VERSION = "Đang kiểm tra phiên bản mới...";
inline constexpr std::string_view NEW_VERSION = "Phiên bản mới: {}";
inline constexpr std::string_view WAITING_FOR_APP = "Đang chờ Zento đóng...";
inline constexpr std::string_view CLOSING_PROCESSES = "Đang đóng {}...";
// One process in CLOSING_PROCESSES: file name and pid; in APP_STILL_RUNNING: file name, pid and path.
inline constexpr std::string_view PROCESS_ITEM = "{} (pid {})";
inline constexpr std::string_view PROCESS_ITEM_WITH_PATH = "{} (pid {}, {})";
inline constexpr std::string_view LIST_SEPARATOR = ", ";
inline constexpr std::string_view REMOVING_OLD_FILES = "Đang xóa file cũ...";
inline constexpr std::string_view REMOVED_OLD_FILES = "Đã xóa {} file cũ";
inline constexpr std::string_view CHECKING_INSTALLED = "Đang kiểm tra file đã cài...";
inline constexpr std::string_view DOWNLOADING = "Đang tải bản cập nhật...";
inline constexpr std::string_view DOWNLOADING_PERCENT = "Đang tải bản cập nhật... {}%";
inline constexpr std::string_view DOWNLOADED_MB = "Đã tải {} MB";
inline constexpr std::string_view EXTRACTING = "Đang giải nén...";
inline constexpr std::string_view EXTRACTING_COUNT = "Đang giải nén... {}/{}";
inline constexpr std::string_view EXTRACTED = "Giải nén xong";
inline constexpr std::string_view LAUNCHING = "Đang mở {}...";
inline constexpr std::string_view COMPLETED = "Cập nhật hoàn tất";

inline constexpr std::string_view FAILURE_TITLE = "Cập nhật thất bại";
inline constexpr std::string_view CLOSE_BUTTON = "Đóng";
// What a screen reader calls pressing the button.
inline constexpr std::string_view PRESS_ACTION = "Nhấn";

inline constexpr std::string_view CONNECT_FAILED = "Không kết nối được máy chủ: {}";
inline constexpr std::string_view READ_FAILED = "Không đọc được phản hồi: {}";
inline constexpr std::string_view RESPONSE_TOO_BIG = "response body is too big to be read as text";
inline constexpr std::string_view INVALID_JSON = "JSON không hợp lệ: {}";
inline constexpr std::string_view SUCCESS_FALSE = "Server trả về success = false";
inline constexpr std::string_view NO_DOWNLOAD_LINK = "Không có link tải bản mới";
inline constexpr std::string_view UNSIGNED_PACKAGE = "Bản cập nhật không có chữ ký";
inline constexpr std::string_view INVALID_SIGNATURE = "Chữ ký bản cập nhật không hợp lệ: {}";
// The details of INVALID_SIGNATURE.
inline constexpr std::string_view BUILD_KEYS_MALFORMED = "this build's keys do not parse ({})";
inline constexpr std::string_view SIGNATURE_NOT_TEXT = "the signature member is not a string";
inline constexpr std::string_view SIGNATURE_TOO_LONG = "the signature member is {} bytes, more than {}";
inline constexpr std::string_view NOT_A_SIGNATURE = "neither a minisign signature nor base64 of one";
inline constexpr std::string_view UNTRUSTED_KEY = "key id {} is not trusted by this updater";
inline constexpr std::string_view COMMENT_MISMATCH = "the trusted comment does not match its signature";
inline constexpr std::string_view INSTRUCTIONS_MISMATCH =
    "the manifest's instructions differ from the signed ones";
inline constexpr std::string_view UNBOUND = "the trusted comment binds no instructions";
inline constexpr std::string_view NO_STATEMENT = "the trusted comment names no product and release number";
inline constexpr std::string_view CONTROL_IN_DELETE_NAME =
    "a name in files_to_delete holds a control character";
inline constexpr std::string_view PACKAGE_MISMATCH = "the package does not match its signature";
inline constexpr std::string_view INDEX_MISMATCH = "the release index does not match its signature";
inline constexpr std::string_view INDEX_MALFORMED = "the signed release index does not parse";
// A signed release against the installed one: their numbers; the other product's id.
inline constexpr std::string_view OLDER_RELEASE = "Bản cập nhật cũ hơn bản đang cài ({} < {})";
inline constexpr std::string_view OTHER_PRODUCT = "Bản cập nhật dành cho sản phẩm khác: {}";
inline constexpr std::string_view INSTALLED_RELEASE_UNREADABLE = "Không đọc được bản đang cài ({}): {}";
// The details of INSTALLED_RELEASE_UNREADABLE, after the file's name.
inline constexpr std::string_view STATEMENT_LINK = "it is a link";
inline constexpr std::string_view STATEMENT_NOT_A_FILE = "it is not a file";
inline constexpr std::string_view STATEMENT_TOO_LARGE = "it holds more than {} bytes";
inline constexpr std::string_view STATEMENT_MALFORMED = "it holds no product and release number";
inline constexpr std::string_view APP_STILL_RUNNING =
    "Ứng dụng Zento chưa đóng nên app update không thể ghi đè ({})";
inline constexpr std::string_view DOWNLOAD_FAILED = "Tải ZIP thất bại: {}";
inline constexpr std::string_view DOWNLOAD_FAILED_STATUS = "Tải ZIP thất bại: HTTP {}";
inline constexpr std::string_view NO_BYTE_RANGE = "Máy chủ không trả đoạn byte (HTTP {})";
inline constexpr std::string_view PART_CUT_SHORT = "Kết nối đóng trước khi tải đủ đoạn";
inline constexpr std::string_view SIZE_MISMATCH = "File tải thiếu ({} / {} byte)";
inline constexpr std::string_view OUT_OF_MEMORY = "Không đủ bộ nhớ để tải bản cập nhật ({} byte)";
// A file made from the pieces fetched and the installed files: the entry's name.
inline constexpr std::string_view PIECES_MISMATCH = "Dữ liệu tải về của {} không khớp bản cập nhật";
inline constexpr std::string_view SEED_CHANGED = "File đã cài {} bị thay đổi trong lúc cập nhật";
inline constexpr std::string_view ZIP_INVALID = "Zip lỗi: {}";
inline constexpr std::string_view ZIP_ENTRY = "Zip entry: {}";
inline constexpr std::string_view CANNOT_WRITE = "Không ghi được {}: {}";
inline constexpr std::string_view EXE_MISSING = "Không thấy {} sau khi giải nén";
inline constexpr std::string_view CANNOT_START = "Không khởi động {}: {}";
} // namespace text

// The progress bar's percent with the text of the same name.
namespace percent {
inline constexpr float PREPARING = 0.0f;
inline constexpr float CHECKING_VERSION = 4.0f;
inline constexpr float NEW_VERSION = 10.0f;
inline constexpr float WAITING_FOR_APP = 12.0f;
inline constexpr float CLOSING_PROCESSES = 18.0f;
inline constexpr float REMOVING_OLD_FILES = 28.0f;
inline constexpr float REMOVED_OLD_FILES = 34.0f;
inline constexpr float CHECKING_INSTALLED = 36.0f;
inline constexpr float DOWNLOADING = 36.0f;
// DOWNLOADING_PERCENT: DOWNLOADING plus this much per percent of the bytes (84 at 100 %).
inline constexpr double DOWNLOAD_BAR_PER_PERCENT = 0.48;
inline constexpr float DOWNLOADED_MB = 86.0f;
// EXTRACTING_COUNT: from EXTRACTING to EXTRACTED in step with the share of entries done.
inline constexpr float EXTRACTING = 88.0f;
inline constexpr float EXTRACTED = 94.0f;
inline constexpr float LAUNCHING = 98.0f;
inline constexpr float COMPLETED = 100.0f;
} // namespace percent

} // namespace zento
