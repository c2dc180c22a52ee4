#pragma once
// Every constant of the build: the update server, process names, fonts, sizes, time limits.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zento {

using namespace std::literals;

// Update server.
inline constexpr std::string_view MANIFEST_URL = "https://update.zento.vn/versions/latest/id/12";
inline constexpr std::size_t MANIFEST_BODY_LIMIT = 10'485'760;
inline constexpr std::string_view DEFAULT_EXE_NAME = "Zento.exe";

// HTTPS client.
inline constexpr auto CONNECT_TIMEOUT = 30s;
inline constexpr auto STALL_TIMEOUT = 60s;
inline constexpr long MAX_REDIRECTS = 5;

// Package download.
inline constexpr std::uint64_t SEGMENT_SIZE = 26'214'400;
inline constexpr std::size_t READ_CHUNK_SIZE = 65'536;

// Closing the running application.
inline constexpr std::array<std::string_view, 3> APP_PROCESS_NAMES = {"zento.exe", "cap_nhat.exe",
                                                                      "zento_updater.exe"};
inline constexpr auto CLOSE_PASS_PAUSE = 400ms;
inline constexpr auto CLOSE_TERMINATE_AFTER = 2s;
inline constexpr auto CLOSE_GIVE_UP_AFTER = 60s;
inline constexpr std::uint32_t TERMINATED_EXIT_CODE = 1;

// Extraction.
inline constexpr std::size_t EXTRACT_COPY_BUFFER_SIZE = 8 * 1024;
inline constexpr auto LOCKED_FILE_RETRY_PAUSE = 400ms;
inline constexpr auto LOCKED_FILE_RETRY_LIMIT = 60s;
inline constexpr std::size_t EXTRACT_PROGRESS_CADENCE = 8;

// ZIP archive reader: the most memory that one entry's decompressor may take for its dictionary.
inline constexpr std::uint64_t ZIP_DECODER_MEMORY_LIMIT = 1024ull * 1024 * 1024;

// Worker thread.
inline constexpr std::size_t WORKER_STACK_SIZE = 2 * 1024 * 1024;

// Window.
inline constexpr std::string_view APP_NAME = "Zento Updater";
inline constexpr std::string_view WINDOW_TITLE = "Zento Updater";
inline constexpr float WINDOW_WIDTH = 399.0f;
inline constexpr float WINDOW_HEIGHT = 222.0f;
inline constexpr float WINDOW_MIN_WIDTH = 360.0f;
inline constexpr float WINDOW_MIN_HEIGHT = 222.0f;
inline constexpr double FALLBACK_REFRESH_RATE = 60.0;

// Fonts, first readable one wins.
#ifdef _WIN32
inline constexpr std::array<std::string_view, 3> FONT_CANDIDATES = {
    "C:/Windows/Fonts/segoeui.ttf", "C:/Windows/Fonts/arial.ttf", "C:/Windows/Fonts/tahoma.ttf"};
#else
// Linux system fonts with full Vietnamese coverage (Liberation Sans lacks part of it).
inline constexpr std::array<std::string_view, 2> FONT_CANDIDATES = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"};
#endif
inline constexpr std::string_view SYSTEM_FONT_NAME = "updater_sys_font";

// Texts the user sees. "{}" marks a placeholder, filled in order by fill_text (text.h).
namespace text {
inline constexpr std::string_view PREPARING = "Đang chuẩn bị cập nhật...";
inline constexpr std::string_view CHECKING_VERSION = "Đang kiểm tra phiên bản mới...";
inline constexpr std::string_view NEW_VERSION = "Phiên bản mới: {}";
inline constexpr std::string_view WAITING_FOR_APP = "Đang chờ Zento đóng...";
inline constexpr std::string_view CLOSING_PROCESSES = "Đang đóng {}...";
inline constexpr std::string_view REMOVING_OLD_FILES = "Đang xóa file cũ...";
inline constexpr std::string_view REMOVED_OLD_FILES = "Đã xóa {} file cũ";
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

inline constexpr std::string_view CONNECT_FAILED = "Không kết nối được máy chủ: {}";
inline constexpr std::string_view READ_FAILED = "Không đọc được phản hồi: {}";
inline constexpr std::string_view INVALID_JSON = "JSON không hợp lệ: {}";
inline constexpr std::string_view SUCCESS_FALSE = "Server trả về success = false";
inline constexpr std::string_view NO_DOWNLOAD_LINK = "Không có link tải bản mới";
inline constexpr std::string_view APP_STILL_RUNNING =
    "Ứng dụng Zento chưa đóng nên app update không thể ghi đè ({})";
inline constexpr std::string_view DOWNLOAD_FAILED = "Tải ZIP thất bại: {}";
inline constexpr std::string_view DOWNLOAD_FAILED_STATUS = "Tải ZIP thất bại: HTTP {}";
inline constexpr std::string_view NO_BYTE_RANGE = "Máy chủ không trả đoạn byte (HTTP {})";
inline constexpr std::string_view PART_CUT_SHORT = "Kết nối đóng trước khi tải đủ đoạn";
inline constexpr std::string_view SIZE_MISMATCH = "File tải thiếu ({} / {} byte)";
inline constexpr std::string_view OUT_OF_MEMORY = "Không đủ bộ nhớ để tải bản cập nhật ({} byte)";
inline constexpr std::string_view ZIP_INVALID = "Zip lỗi: {}";
inline constexpr std::string_view ZIP_ENTRY = "Zip entry: {}";
inline constexpr std::string_view CANNOT_WRITE = "Không ghi được {}: {}";
inline constexpr std::string_view EXE_MISSING = "Không thấy {} sau khi giải nén";
inline constexpr std::string_view CANNOT_START = "Không khởi động {}: {}";
} // namespace text

// Descriptions of the ZIP archive reader's failures.
namespace zip_text {
inline constexpr std::string_view INVALID = "invalid Zip archive: {}";
inline constexpr std::string_view UNSUPPORTED = "unsupported Zip archive: {}";
inline constexpr std::string_view IO_ERROR = "i/o error: {}";
inline constexpr std::string_view NO_EOCD = "Could not find EOCD";
inline constexpr std::string_view MULTI_DISK = "Multi-disk archives are not supported";
inline constexpr std::string_view BAD_ZIP64_LOCATOR = "Invalid ZIP64 end of central directory locator";
inline constexpr std::string_view BAD_ZIP64_EOCD = "Invalid ZIP64 end of central directory record";
inline constexpr std::string_view BAD_CENTRAL_DIRECTORY = "Central directory lies outside the archive";
inline constexpr std::string_view BAD_CENTRAL_RECORD = "Invalid central directory header";
inline constexpr std::string_view BAD_ZIP64_EXTRA = "Invalid ZIP64 extra field";
inline constexpr std::string_view BAD_UNICODE_PATH =
    "CRC-32 of the Unicode path extra field does not match the name";
inline constexpr std::string_view BAD_LOCAL_HEADER = "Invalid local file header";
inline constexpr std::string_view DATA_OUTSIDE = "Entry data lies outside the archive";
inline constexpr std::string_view ENCRYPTED = "Password required to decrypt file";
inline constexpr std::string_view METHOD_NOT_SUPPORTED = "Compression method not supported";
inline constexpr std::string_view BAD_LZMA_HEADER = "Invalid LZMA header";
inline constexpr std::string_view CORRUPT_DATA = "Corrupt compressed data";
inline constexpr std::string_view TRUNCATED_DATA = "Unexpected end of compressed data";
inline constexpr std::string_view DECODER_FAILED = "Could not start the decompressor";
inline constexpr std::string_view DICTIONARY_TOO_LARGE = "Dictionary of the compressed data is too large";
inline constexpr std::string_view TOO_LARGE = "Entry is larger than its declared size";
inline constexpr std::string_view TOO_SMALL = "Entry is smaller than its declared size";
inline constexpr std::string_view BAD_CHECKSUM = "Invalid checksum";
} // namespace zip_text

} // namespace zento
