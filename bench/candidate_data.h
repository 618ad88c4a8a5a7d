/*
 * Builds the benchmark table row by row from one seeded random generator. make_candidate_table
 * sets the column names, then for every row takes 30 UTF-8 texts from candidate_row, interns each
 * in the table's pool and appends the resulting ids as one row. candidate_row puts its texts
 * together from the fixed word lists and the small formatting helpers. The generator's state runs
 * on through the whole table, so one draw added or dropped can change the cells after it, and with
 * them the figures measured on the table.
 */
#pragma once
// A candidate table like a hiring team's database, for the benchmarks: 30 columns of
// Vietnamese texts (names, dates, phone numbers, emails, ID numbers, notes, a few long
// notes of 1-2 KB), about one cell in ten empty, and many distinct texts (about 680,000
// at 100,000 rows). The same row count always gives the same table.
#include "core/candidate_table.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// splitmix64: small, fast and the same on every platform and standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // Adds a fixed odd step to the state, then scrambles a copy of it with shifts and
    // multiplications. Unsigned arithmetic wraps by definition, and because the step is odd the
    // state passes through all 2^64 values before it repeats, so any seed works, 0 included.
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The remainder of the next draw, from 0 to n - 1: a draw of 1234 gives 34 for n = 100. n must
    // be positive: 0 would divide by zero, and a negative n would become a huge unsigned divisor.
    int below(int n) { return int(next() % std::uint64_t(n)); }
    // Compares a number from 0 to 99, so chance(10) holds for 0 to 9. It uses up one draw
    // whichever way it goes.
    bool chance(int percent) { return below(100) < percent; }
    template <typename List>
    const char* pick(const List& list)
    {
        // The list must not be empty, as its size is the divisor in below. The result is the
        // stored pointer, not a copy; the lists hold string literals, so it stays valid even when
        // the list itself is a temporary.
        return list[std::size_t(below(int(std::size(list))))];
    }

private:
    std::uint64_t state_;
};

// The order here is the cell order: candidate_row sizes its row from this array and fills it by
// fixed index, so a name inserted in the middle means renumbering the cells after it. The code has
// to stay first, because the emptying loop spares index 0 alone and bench_sync reads the codes
// from column 0.
inline constexpr std::array COLUMNS = {
    "Mã ứng viên", "Họ và tên", "Ngày sinh", "Giới tính", "Số điện thoại", "Email", "Số CCCD", "Ngày cấp",
    "Nơi cấp", "Địa chỉ", "Quê quán", "Trình độ", "Trường", "Chuyên ngành", "Vị trí ứng tuyển",
    "Phòng ban", "Nguồn", "Ngày nộp hồ sơ", "Ngày phỏng vấn", "Người phỏng vấn", "Kết quả",
    "Mức lương mong muốn", "Kinh nghiệm", "Ngoại ngữ", "Kỹ năng", "Đánh giá", "Ghi chú", "Trạng thái",
    "Ngày nhận việc", "Cập nhật lần cuối"};

inline constexpr std::array SURNAMES = {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Huỳnh", "Phan", "Vũ", "Võ",
                                        "Đặng", "Bùi", "Đỗ", "Hồ", "Ngô", "Dương", "Lý", "Đinh", "Trịnh",
                                        "Đoàn", "Lâm", "Mai", "Tạ", "Cao", "Lương"};
// Paired with SURNAMES by position: candidate_row uses one index for both, so index 3 gives "Phạm"
// in the name and "pham" in the email. A change to one list needs the same change in the other.
inline constexpr std::array SURNAMES_ASCII = {"nguyen", "tran", "le", "pham", "hoang", "huynh", "phan", "vu",
                                              "vo", "dang", "bui", "do", "ho", "ngo", "duong", "ly", "dinh",
                                              "trinh", "doan", "lam", "mai", "ta", "cao", "luong"};
// The second middle name is drawn from the first eight entries, so the list must keep at least
// eight.
inline constexpr std::array MIDDLES = {"Thị", "Văn", "Hữu", "Đức", "Minh", "Ngọc", "Thanh", "Quốc", "Hoài",
                                       "Thu", "Kim", "Bảo", "Gia", "Xuân", "Phương", "Anh", "Công", "Mỹ"};
inline constexpr std::array GIVEN = {"Hà", "Lan", "Hùng", "Dũng", "Mai", "Linh", "Trang", "Tuấn", "Nam",
                                     "Hương", "Phúc", "Quân", "Thảo", "Vy", "Khánh", "Long", "Yến", "Sơn",
                                     "Hạnh", "Đạt", "Nhung", "Tâm", "Huy", "Ngân", "Thắng", "Oanh", "Việt",
                                     "Hiếu", "Loan", "Trung", "An", "Bình", "Chi", "Duy", "Giang", "Hoa"};
// Paired with GIVEN by position. The index is drawn from the size of GIVEN, so a shorter list here
// would be read past its end.
inline constexpr std::array GIVEN_ASCII = {"ha", "lan", "hung", "dung", "mai", "linh", "trang", "tuan", "nam",
                                           "huong", "phuc", "quan", "thao", "vy", "khanh", "long", "yen", "son",
                                           "hanh", "dat", "nhung", "tam", "huy", "ngan", "thang", "oanh", "viet",
                                           "hieu", "loan", "trung", "an", "binh", "chi", "duy", "giang", "hoa"};
inline constexpr std::array DOMAINS = {"gmail.com", "yahoo.com", "outlook.com", "hotmail.com", "fpt.vn"};
inline constexpr std::array PROVINCES = {"Hà Nội", "TP. Hồ Chí Minh", "Đà Nẵng", "Hải Phòng", "Cần Thơ",
                                         "Nghệ An", "Thanh Hóa", "Bắc Ninh", "Quảng Ninh", "Huế",
                                         "Khánh Hòa", "Lâm Đồng", "Đồng Nai", "Bình Dương", "Nam Định"};
inline constexpr std::array STREETS = {"Lê Lợi", "Trần Hưng Đạo", "Nguyễn Trãi", "Hai Bà Trưng", "Lý Thường Kiệt",
                                       "Điện Biên Phủ", "Cách Mạng Tháng Tám", "Phạm Văn Đồng", "Võ Văn Kiệt",
                                       "Nguyễn Văn Cừ", "Láng Hạ", "Kim Mã"};
inline constexpr std::array DEGREES = {"Đại học", "Cao đẳng", "Trung cấp", "Thạc sĩ", "THPT"};
inline constexpr std::array SCHOOLS = {"ĐH Bách khoa Hà Nội", "ĐH Kinh tế Quốc dân", "ĐH Ngoại thương",
                                       "ĐH Quốc gia TP.HCM", "ĐH Cần Thơ", "ĐH Đà Nẵng", "ĐH FPT",
                                       "CĐ Kỹ thuật Cao Thắng", "ĐH Thương mại", "Học viện Tài chính"};
inline constexpr std::array MAJORS = {"Quản trị kinh doanh", "Kế toán", "Công nghệ thông tin", "Marketing",
                                      "Tài chính ngân hàng", "Ngôn ngữ Anh", "Luật", "Cơ khí", "Điện tử",
                                      "Logistics", "Nhân sự", "Du lịch"};
inline constexpr std::array POSITIONS = {"Nhân viên kinh doanh", "Kế toán viên", "Lập trình viên",
                                         "Chuyên viên tuyển dụng", "Nhân viên kho", "Trưởng nhóm bán hàng",
                                         "Chăm sóc khách hàng", "Kỹ sư cơ khí", "Thực tập sinh", "Lái xe"};
inline constexpr std::array DEPARTMENTS = {"Kinh doanh", "Kế toán", "IT", "Nhân sự", "Kho vận", "Sản xuất",
                                           "Marketing", "Hành chính"};
inline constexpr std::array SOURCES = {"TopCV", "VietnamWorks", "Facebook", "Giới thiệu", "Website", "LinkedIn",
                                       "Hội chợ việc làm"};
inline constexpr std::array INTERVIEWERS = {"Chị Hoa", "Anh Tùng", "Chị Mai", "Anh Khoa", "Chị Ngọc",
                                            "Anh Phong", "Chị Thủy", "Anh Bảo"};
inline constexpr std::array RESULTS = {"Đạt", "Không đạt", "Chờ kết quả", "Vắng mặt", "Đạt vòng 1"};
inline constexpr std::array LANGUAGES = {"Tiếng Anh B1", "Tiếng Anh IELTS 6.5", "Tiếng Nhật N3",
                                         "Tiếng Trung HSK4", "Tiếng Hàn TOPIK 3", "Không"};
inline constexpr std::array SKILLS = {"Excel", "Word", "Giao tiếp", "Đàm phán", "SQL", "C++", "Python",
                                      "Thuyết trình", "Lái xe B2", "Quản lý kho", "Kế toán thuế", "Photoshop",
                                      "Bán hàng", "Làm việc nhóm", "Tiếng Anh"};
inline constexpr std::array STATES = {"Mới", "Đã liên hệ", "Đã phỏng vấn", "Đã gửi offer", "Đã nhận việc",
                                      "Từ chối"};
inline constexpr std::array ISSUERS = {"Cục Cảnh sát QLHC về TTXH", "Công an tỉnh", "Cục CS ĐKQL cư trú"};
inline constexpr std::array REMARKS = {"Ứng viên giao tiếp tốt, tự tin", "Cần kiểm tra thêm kinh nghiệm thực tế",
                                       "Có thể đi làm ngay", "Mong muốn làm việc gần nhà",
                                       "Đã từng làm ở công ty đối thủ", "Kỹ năng chuyên môn khá",
                                       "Thái độ cầu tiến, ham học hỏi", "Yêu cầu lương hơi cao so với mặt bằng"};
// Holds &, < and >, which XML text has to escape, so a table saved as a workbook exercises that
// too.
inline constexpr std::string_view LONG_NOTE =
    "Tóm tắt buổi phỏng vấn: ứng viên trình bày rõ ràng quá trình làm việc, nêu được các dự án đã tham gia "
    "và vai trò của mình trong từng dự án. Về chuyên môn, ứng viên trả lời đúng phần lớn câu hỏi tình huống, "
    "còn lúng túng ở phần số liệu & báo cáo <quý>. ";

// Keeps the last two digits and pads with a zero: 7 gives "07", 123 gives "23". v must not be
// negative.
inline std::string two_digits(int v)
{
    char s[3] = {char('0' + v / 10 % 10), char('0' + v % 10), 0};
    return s;
}

// Built as text, one draw per digit, so leading zeros survive and the length is exactly count.
inline std::string digits(Random& r, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += char('0' + r.below(10));
    return s;
}

// Years run from first_year to first_year + years - 1: 1975 and 30 give 1975 to 2004. Days stop at
// 28, so the date exists in every month. Without a time the text still ends in midnight, which
// keeps both forms 19 characters long.
inline std::string date_text(Random& r, int first_year, int years, bool with_time)
{
    std::string s = std::to_string(first_year + r.below(years)) + "-" + two_digits(1 + r.below(12)) + "-"
                    + two_digits(1 + r.below(28));
    if (!with_time)
        return s + " 00:00:00";
    return s + " " + two_digits(7 + r.below(12)) + ":" + two_digits(r.below(60)) + ":" + two_digits(r.below(60));
}

inline std::vector<std::string> candidate_row(Random& r, int n)
{
    // Drawn as indices rather than with pick, because the email further down needs the same
    // surname and given name in ASCII.
    const int surname = r.below(int(SURNAMES.size()));
    const int given = r.below(int(GIVEN.size()));
    std::vector<std::string> row(COLUMNS.size());
    // Unique within a table, as n is the row number: row 0 gets UV100000, row 25 gets UV100025.
    row[0] = std::string("UV") + std::to_string(100000 + n);
    row[1] = std::string(SURNAMES[std::size_t(surname)]) + " " + r.pick(MIDDLES) + " " + MIDDLES[std::size_t(r.below(8))] + " "
             + GIVEN[std::size_t(given)];
    row[2] = date_text(r, 1975, 30, false);
    row[3] = r.chance(50) ? "Nam" : "Nữ";
    // Ten digits in all: the 0, one of four second digits, and eight random ones.
    row[4] = std::string("0") + r.pick(std::array{"9", "3", "8", "7"}) + digits(r, 8);
    // The number up to 99999 keeps most emails distinct although the names repeat often.
    row[5] = std::string(GIVEN_ASCII[std::size_t(given)]) + "." + SURNAMES_ASCII[std::size_t(surname)]
             + std::to_string(r.below(100000)) + "@" + r.pick(DOMAINS);
    row[6] = std::string("0") + digits(r, 11);
    row[7] = date_text(r, 2015, 9, false);
    row[8] = r.pick(ISSUERS);
    row[9] = std::string("Số ") + std::to_string(1 + r.below(40)) + " " + r.pick(STREETS) + ", Phường " + std::to_string(1 + r.below(5))
             + ", " + r.pick(PROVINCES);
    row[10] = r.pick(PROVINCES);
    row[11] = r.pick(DEGREES);
    row[12] = r.pick(SCHOOLS);
    row[13] = r.pick(MAJORS);
    row[14] = r.pick(POSITIONS);
    row[15] = r.pick(DEPARTMENTS);
    row[16] = r.pick(SOURCES);
    row[17] = date_text(r, 2022, 3, false);
    // Takes the 10 characters of the date and puts its own time after them: 08 to 16 hours, on a
    // quarter of an hour.
    row[18] = date_text(r, 2022, 3, false).substr(0, 10) + " " + two_digits(8 + r.below(9)) + ":" + two_digits(15 * r.below(4)) + ":00";
    row[19] = r.pick(INTERVIEWERS);
    row[20] = r.pick(RESULTS);
    // Whole millions from 6000000 to 45000000, as plain digits without separators.
    row[21] = std::to_string(6 + r.below(40)) + "000000";
    row[22] = std::to_string(r.below(15)) + " năm";
    row[23] = r.pick(LANGUAGES);
    // Three independent draws, so a skill can appear twice in one cell.
    row[24] = std::string(r.pick(SKILLS)) + ", " + r.pick(SKILLS) + ", " + r.pick(SKILLS);
    row[25] = std::string(r.pick(REMARKS)) + "; điểm phỏng vấn " + std::to_string(r.below(10)) + "."
              + std::to_string(r.below(10)) + "/10";
    // About one row in a hundred gets the long note; the two branches use different numbers of
    // draws.
    if (r.chance(1)) {
        const int repeats = 4 + r.below(5); // 1-2 KB
        for (int i = 0; i < repeats; ++i)
            row[26] += LONG_NOTE;
        // The random digits keep the long notes from collapsing into the few texts that the repeat
        // count alone would give.
        row[26] += std::string("Mã buổi ") + digits(r, 6);
    } else {
        row[26] = std::string(r.pick(REMARKS)) + " (gọi lại lúc " + two_digits(8 + r.below(9)) + "h"
                  + two_digits(15 * r.below(4)) + " ngày " + std::to_string(1 + r.below(28)) + "/" + std::to_string(1 + r.below(12))
                  + ", mã hồ sơ " + digits(r, 6) + ")";
    }
    row[27] = r.pick(STATES);
    row[28] = date_text(r, 2022, 3, false);
    row[29] = date_text(r, 2023, 2, true);
    // About one cell in ten is empty; the candidate code is always there.
    for (std::size_t c = 1; c < row.size(); ++c) {
        // Runs once the whole row is built, so an email still carries the name even where the name
        // cell is emptied.
        if (r.chance(10))
            row[c].clear();
    }
    return row;
}

// rows must not be negative, since it is converted to an unsigned size. The seed is fixed and rows
// are generated in order, so a smaller table equals the first rows of a larger one.
inline CandidateTable make_candidate_table(int rows)
{
    CandidateTable table;
    QStringList names;
    for (const char* name : COLUMNS)
        names << QString::fromUtf8(name);
    table.set_columns(names);
    // At 100,000 rows the first figure is 700,000, a little above the number of distinct texts.
    // The casts come before the multiplication because rows * 500 in int would overflow from about
    // 4.3 million rows.
    table.pool().reserve(std::size_t(rows) * 7, std::size_t(rows) * 500);
    Random random(20240615);
    for (int n = 0; n < rows; ++n) {
        std::vector<CandidateTable::Id> ids;
        // The ids must follow the order of COLUMNS; emptied cells are interned as well, so every
        // row has all 30.
        for (const std::string& text : candidate_row(random, n))
            ids.push_back(table.pool().intern(std::string_view(text)));
        table.append_row_ids(std::move(ids));
    }
    return table;
}

} // namespace bench
