/*
 * Gathers the fixed values of the updater as inline constexpr constants, so the files that include
 * it share one definition of each. The texts with placeholders are patterns for fill_text, which
 * puts values into each "{}" from left to right: changing the order or number of placeholders in a
 * text means changing the call that fills it. The progress percentages form one rising scale
 * across the steps, so a change to one has to keep its place between its neighbours.
 */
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
// The capital Z differs from the lower-case zento.exe in APP_PROCESS_NAMES, so a byte-wise
// comparison of the two fails, while one that folds case, as equal_ascii_folded does, matches
// them.
inline constexpr std::string_view DEFAULT_EXE_NAME = "Zento.exe";

// HTTPS client.
inline constexpr auto CONNECT_TIMEOUT = 30s;
// NO_DATA_RECEIVED counts in seconds, so for this limit it would read "no data received for 60 s".
inline constexpr auto STALL_TIMEOUT = 60s;
inline constexpr long MAX_REDIRECTS = 5;
inline constexpr long FIRST_REDIRECT_STATUS = 300;
inline constexpr long LAST_REDIRECT_STATUS = 398;
inline constexpr long FIRST_FAILURE_STATUS = 400;

// Package download.
inline constexpr std::uint64_t SEGMENT_SIZE = 26'214'400;
// 64 KiB; SEGMENT_SIZE is exactly 400 such chunks: 400 * 65536 = 26214400. The HTTPS benchmark
// reads with the same size, so its figures follow a change here.
inline constexpr std::size_t READ_CHUNK_SIZE = 65'536;
// The bar's scale in order: 36 at the start of the download, 84 at its last byte, 86 when it is
// done, 88 to 94 for the extraction, 98 for the launch.
inline constexpr float DOWNLOAD_START_PERCENT = 36.0f;
// Half of the bytes gives 36 + 50 * 0.48 = 60.
inline constexpr double DOWNLOAD_BAR_PER_PERCENT = 0.48; // 36 at 0 % of the bytes, 84 at 100 %
inline constexpr float DOWNLOAD_DONE_PERCENT = 86.0f;

// Closing the running application.
inline constexpr std::array<std::string_view, 3> APP_PROCESS_NAMES = {"zento.exe", "cap_nhat.exe",
                                                                      "zento_updater.exe"};
// At this pause CLOSE_TERMINATE_AFTER spans 5 pauses (2 s / 400 ms) and CLOSE_GIVE_UP_AFTER 150,
// the work of each pass not counted.
inline constexpr auto CLOSE_PASS_PAUSE = 400ms;
inline constexpr auto CLOSE_TERMINATE_AFTER = 2s;
inline constexpr auto CLOSE_GIVE_UP_AFTER = 60s;
// Not 0, which by convention means success, so a process ended with this code does not look like
// one that left normally.
inline constexpr std::uint32_t TERMINATED_EXIT_CODE = 1;

// Extraction.
inline constexpr std::size_t EXTRACT_COPY_BUFFER_SIZE = 8 * 1024;
inline constexpr auto LOCKED_FILE_RETRY_PAUSE = 400ms;
inline constexpr auto LOCKED_FILE_RETRY_LIMIT = 60s;
inline constexpr std::size_t EXTRACT_PROGRESS_CADENCE = 8;
// Halfway through, base and span give 88 + 6 * 0.5 = 91; the end, 94, stays below LAUNCH_PERCENT.
inline constexpr float EXTRACT_PERCENT_BASE = 88.0f;
inline constexpr float EXTRACT_PERCENT_SPAN = 6.0f;

// Launch.
inline constexpr float LAUNCH_PERCENT = 98.0f;

// JSON reader.
inline constexpr int JSON_DEPTH_LIMIT = 127;

// ZIP archive reader: the most memory that one entry's decompressor may take for its dictionary.
inline constexpr std::uint64_t ZIP_DECODER_MEMORY_LIMIT = 1024ull * 1024 * 1024;

// Window.
inline constexpr std::string_view APP_NAME = "Zento Updater";
inline constexpr std::string_view WINDOW_TITLE = "Zento Updater";
inline constexpr float WINDOW_WIDTH = 399.0f;
inline constexpr float WINDOW_HEIGHT = 222.0f;
// Leaves the width 39 to shrink from WINDOW_WIDTH; the height has no such room, since
// WINDOW_MIN_HEIGHT equals WINDOW_HEIGHT.
inline constexpr float WINDOW_MIN_WIDTH = 360.0f;
inline constexpr float WINDOW_MIN_HEIGHT = 222.0f;
inline constexpr double FALLBACK_REFRESH_RATE = 60.0;
// Work area assumed when the desktop cannot be asked.
inline constexpr std::int32_t FALLBACK_WORK_AREA_WIDTH = 1920;
inline constexpr std::int32_t FALLBACK_WORK_AREA_HEIGHT = 1080;

// Status screen, in points.
inline constexpr float CARD_ROUNDING = 14.0f;
inline constexpr float ITEM_SPACING = 3.0f;
inline constexpr float TITLE_TEXT_SIZE = 18.0f;
inline constexpr float STATUS_TEXT_SIZE = 13.0f;
inline constexpr float PERCENT_TEXT_SIZE = 12.0f;
inline constexpr float BUTTON_TEXT_SIZE = 14.0f;
// Repeats each text size above once; a new size has to be added here by hand, and the 4 raised
// with it, or code that walks this list misses it.
inline constexpr std::array<float, 4> TEXT_SIZES = {TITLE_TEXT_SIZE, STATUS_TEXT_SIZE, PERCENT_TEXT_SIZE,
                                                    BUTTON_TEXT_SIZE};
inline constexpr float STATUS_TOP_GAP = 54.0f;
inline constexpr float STATUS_TITLE_GAP = 16.0f;
inline constexpr float STATUS_BAR_GAP = 14.0f;
inline constexpr float STATUS_PERCENT_GAP = 8.0f;
// Centred in a window of the smallest width, the bar still leaves (360 - 240) / 2 = 60 points on
// each side.
inline constexpr float BAR_WIDTH = 240.0f;
inline constexpr float BAR_HEIGHT = 8.0f;
// Half of BAR_HEIGHT, so the ends are full half circles; a thicker bar needs a larger rounding to
// keep them.
inline constexpr float BAR_ROUNDING = 4.0f;
inline constexpr float BAR_MIN_FILL = 0.5f;
inline constexpr float FAILURE_MARGIN = 24.0f;
inline constexpr float FAILURE_TOP_GAP = 44.0f;
inline constexpr float FAILURE_TITLE_GAP = 12.0f;
inline constexpr float FAILURE_BUTTON_GAP = 18.0f;
inline constexpr float BUTTON_WIDTH = 120.0f;
inline constexpr float BUTTON_HEIGHT = 32.0f;
inline constexpr float BUTTON_ROUNDING = 10.0f;
// In a window 399 wide the area begins at 399 - 60 = 339 and, being 52 wide, ends at 391, 8 short
// of the right edge.
inline constexpr float CLOSE_AREA_OFFSET = 60.0f; // from the right edge to the close button's left edge
inline constexpr float CLOSE_AREA_TOP = 6.0f;
inline constexpr float CLOSE_AREA_SIZE = 52.0f;
// CROSS_NEAR and CROSS_FAR lie evenly about the middle of the 52 wide close area: (16 + 36) / 2 =
// 26 = 52 / 2.
inline constexpr float CROSS_NEAR = 16.0f;
inline constexpr float CROSS_FAR = 36.0f;
// The middle of CROSS_TOP and CROSS_BOTTOM is (22 + 42) / 2 = 32, which is also CLOSE_AREA_TOP
// plus half of CLOSE_AREA_SIZE, 6 + 26. Moving or resizing the area means shifting both to keep
// the cross centred.
inline constexpr float CROSS_TOP = 22.0f;
inline constexpr float CROSS_BOTTOM = 42.0f;
inline constexpr float CROSS_STROKE = 2.2f;
// At the smallest window width, 360 - 60 - 10 = 290 remain to the left of this gap, well above
// DRAG_STRIP_MIN_WIDTH.
inline constexpr float DRAG_STRIP_GAP = 10.0f; // between the strip and the close button
inline constexpr float DRAG_STRIP_MIN_WIDTH = 48.0f;
inline constexpr float DRAG_STRIP_HEIGHT = 44.0f;
inline constexpr std::string_view OVERLAY_DRAG_ID = "updater_overlay_drag";
inline constexpr std::string_view DRAG_STRIP_ID = "updater_drag";
inline constexpr std::string_view CLOSE_AREA_ID = "updater_close";
inline constexpr std::string_view CLOSE_BUTTON_ID = "updater_failure_close";

// Each channel runs from 0 to 255; there is no opacity here, so code that needs one has to supply
// it.
struct Rgb {
    std::uint8_t r, g, b;
};
namespace colour {
inline constexpr Rgb CARD = {13, 13, 13};
inline constexpr Rgb TITLE = {0, 220, 100};
inline constexpr Rgb STATUS = {220, 220, 228};
inline constexpr Rgb TRACK = {40, 40, 46};
inline constexpr Rgb PERCENT = {140, 140, 150};
inline constexpr Rgb FAILURE_TITLE = {255, 100, 100};
inline constexpr Rgb BUTTON = {160, 40, 40};
// BUTTON brightened by a quarter: 160 * 1.25 = 200 and 40 * 1.25 = 50.
inline constexpr Rgb BUTTON_HOVERED = {200, 50, 50};
inline constexpr Rgb BUTTON_TEXT = {255, 255, 255};
inline constexpr Rgb CROSS = {225, 225, 235};
inline constexpr Rgb CROSS_HOT = {255, 85, 85};
} // namespace colour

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
// One process in CLOSING_PROCESSES: file name and pid; in APP_STILL_RUNNING: file name, pid and path.
inline constexpr std::string_view PROCESS_ITEM = "{} (pid {})";
// For example, zento.exe, 4120 and C:/Zento/zento.exe give "zento.exe (pid 4120,
// C:/Zento/zento.exe)".
inline constexpr std::string_view PROCESS_ITEM_WITH_PATH = "{} (pid {}, {})";
inline constexpr std::string_view LIST_SEPARATOR = ", ";
inline constexpr std::string_view REMOVING_OLD_FILES = "Đang xóa file cũ...";
inline constexpr std::string_view REMOVED_OLD_FILES = "Đã xóa {} file cũ";
inline constexpr std::string_view DOWNLOADING = "Đang tải bản cập nhật...";
// The percent sign is plain text, as fill_text knows no marker but "{}"; in a printf pattern it
// would need doubling.
inline constexpr std::string_view DOWNLOADING_PERCENT = "Đang tải bản cập nhật... {}%";
inline constexpr std::string_view DOWNLOADED_MB = "Đã tải {} MB";
inline constexpr std::string_view EXTRACTING = "Đang giải nén...";
// Takes two values, such as 8 and 120 for "8/120"; with only one given, the text would end in
// "8/".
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
// A server that honours a range request answers 206; one that ignores it usually answers 200 with
// the whole body, so even a success status can stand in this failure.
inline constexpr std::string_view NO_BYTE_RANGE = "Máy chủ không trả đoạn byte (HTTP {})";
inline constexpr std::string_view PART_CUT_SHORT = "Kết nối đóng trước khi tải đủ đoạn";
inline constexpr std::string_view SIZE_MISMATCH = "File tải thiếu ({} / {} byte)";
inline constexpr std::string_view OUT_OF_MEMORY = "Không đủ bộ nhớ để tải bản cập nhật ({} byte)";
inline constexpr std::string_view ZIP_INVALID = "Zip lỗi: {}";
inline constexpr std::string_view ZIP_ENTRY = "Zip entry: {}";
inline constexpr std::string_view CANNOT_WRITE = "Không ghi được {}: {}";
inline constexpr std::string_view EXE_MISSING = "Không thấy {} sau khi giải nén";
inline constexpr std::string_view CANNOT_START = "Không khởi động {}: {}";

// HTTPS client descriptions (English, shown after the Vietnamese prefixes above).
inline constexpr std::string_view STATUS_FAILURE = "{}: status code {}";
// Begins with a space so that it can be appended directly to another description.
inline constexpr std::string_view REDIRECTED_FROM = " (redirected from {})";
inline constexpr std::string_view TRANSPORT_FAILURE = "{}: {}: {}";
inline constexpr std::string_view READ_FAILURE = "{}: error reading the response body: {}";
inline constexpr std::string_view KIND_BAD_URL = "Bad URL";
inline constexpr std::string_view KIND_UNKNOWN_SCHEME = "Unknown Scheme";
inline constexpr std::string_view KIND_INSECURE_SCHEME = "Insecure Scheme";
inline constexpr std::string_view KIND_DNS_FAILED = "Dns Failed";
inline constexpr std::string_view KIND_CONNECTION_FAILED = "Connection Failed";
inline constexpr std::string_view KIND_TOO_MANY_REDIRECTS = "Too Many Redirects";
inline constexpr std::string_view KIND_BAD_STATUS = "Bad Status";
inline constexpr std::string_view KIND_BAD_HEADER = "Bad Header";
inline constexpr std::string_view KIND_NETWORK_ERROR = "Network Error";
inline constexpr std::string_view ONLY_HTTPS = "only https URLs are allowed";
inline constexpr std::string_view MAX_REDIRECTS_REACHED = "reached max redirects ({})";
inline constexpr std::string_view NO_DATA_RECEIVED = "no data received for {} s";
inline constexpr std::string_view RESPONSE_TOO_BIG = "response body is too big to be read as text";
} // namespace text

// Reasons of the JSON reader's failures, placed into AT_POSITION with the line and column.
namespace json_error {
inline constexpr std::string_view AT_POSITION = "{} at line {} column {}";
inline constexpr std::string_view EOF_IN_LIST = "EOF while parsing a list";
inline constexpr std::string_view EOF_IN_OBJECT = "EOF while parsing an object";
inline constexpr std::string_view EOF_IN_STRING = "EOF while parsing a string";
inline constexpr std::string_view EOF_IN_VALUE = "EOF while parsing a value";
inline constexpr std::string_view EXPECTED_IDENT = "expected ident";
inline constexpr std::string_view EXPECTED_VALUE = "expected value";
inline constexpr std::string_view INVALID_ESCAPE = "invalid escape";
inline constexpr std::string_view INVALID_NUMBER = "invalid number";
inline constexpr std::string_view NUMBER_OUT_OF_RANGE = "number out of range";
inline constexpr std::string_view INVALID_CODE_POINT = "invalid unicode code point";
inline constexpr std::string_view CONTROL_CHARACTER =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view KEY_NOT_STRING = "key must be a string";
// A leading surrogate, D800 to DBFF, stands for a code point only together with a trailing one,
// DC00 to DFFF: D83D DE00 is U+1F600.
inline constexpr std::string_view LONE_SURROGATE = "lone leading surrogate in hex escape";
inline constexpr std::string_view TRAILING_COMMA = "trailing comma";
inline constexpr std::string_view TRAILING_CHARACTERS = "trailing characters";
inline constexpr std::string_view HEX_ESCAPE_CUT = "unexpected end of hex escape";
// Goes with JSON_DEPTH_LIMIT; without a bound, deeply nested input could use up the stack of a
// recursive reader.
inline constexpr std::string_view RECURSION_LIMIT = "recursion limit exceeded";
inline constexpr std::string_view EXPECTED_COLON = "expected `:`";
inline constexpr std::string_view EXPECTED_LIST_COMMA_OR_END = "expected `,` or `]`";
inline constexpr std::string_view EXPECTED_OBJECT_COMMA_OR_END = "expected `,` or `}`";
inline constexpr std::string_view EXPECTED_QUOTE = "expected `\"`";

// Holds each reason above but not AT_POSITION, which is the pattern around them. The 21 has to
// grow with the list: one entry too many does not compile, one too few leaves an empty text at the
// end.
inline constexpr std::array<std::string_view, 21> ALL_REASONS = {EOF_IN_LIST,
                                                                 EOF_IN_OBJECT,
                                                                 EOF_IN_STRING,
                                                                 EOF_IN_VALUE,
                                                                 EXPECTED_IDENT,
                                                                 EXPECTED_VALUE,
                                                                 INVALID_ESCAPE,
                                                                 INVALID_NUMBER,
                                                                 NUMBER_OUT_OF_RANGE,
                                                                 INVALID_CODE_POINT,
                                                                 CONTROL_CHARACTER,
                                                                 KEY_NOT_STRING,
                                                                 LONE_SURROGATE,
                                                                 TRAILING_COMMA,
                                                                 TRAILING_CHARACTERS,
                                                                 HEX_ESCAPE_CUT,
                                                                 RECURSION_LIMIT,
                                                                 EXPECTED_COLON,
                                                                 EXPECTED_LIST_COMMA_OR_END,
                                                                 EXPECTED_OBJECT_COMMA_OR_END,
                                                                 EXPECTED_QUOTE};
} // namespace json_error
// Descriptions of the ZIP archive reader's failures.
namespace zip_text {
// INVALID, UNSUPPORTED and IO_ERROR are patterns; the texts from NO_EOCD on have no placeholder
// and read as reasons inside such a pattern, as in "invalid Zip archive: Invalid checksum".
inline constexpr std::string_view INVALID = "invalid Zip archive: {}";
inline constexpr std::string_view UNSUPPORTED = "unsupported Zip archive: {}";
inline constexpr std::string_view IO_ERROR = "i/o error: {}";
inline constexpr std::string_view NO_EOCD = "Could not find EOCD";
inline constexpr std::string_view MULTI_DISK = "Multi-disk archives are not supported";
inline constexpr std::string_view BAD_ZIP64_EOCD = "Invalid ZIP64 end of central directory record";
inline constexpr std::string_view BAD_CENTRAL_DIRECTORY = "Central directory lies outside the archive";
inline constexpr std::string_view BAD_CENTRAL_RECORD = "Invalid central directory header";
inline constexpr std::string_view BAD_ZIP64_EXTRA = "Invalid ZIP64 extra field";
// The field carries the CRC-32 of the entry's plain name, so a mismatch suggests that the name was
// changed without the field.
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
// Goes with ZIP_DECODER_MEMORY_LIMIT, 1024 * 1024 * 1024 bytes or 1 GiB: the dictionary size comes
// from the compressed data, so it needs a bound.
inline constexpr std::string_view DICTIONARY_TOO_LARGE = "Dictionary of the compressed data is too large";
inline constexpr std::string_view TOO_LARGE = "Entry is larger than its declared size";
inline constexpr std::string_view TOO_SMALL = "Entry is smaller than its declared size";
// A ZIP entry's CRC-32 covers its uncompressed bytes, so it can be judged only after the whole
// entry has been decoded.
inline constexpr std::string_view BAD_CHECKSUM = "Invalid checksum";
} // namespace zip_text

} // namespace zento
