// zephra-rc: the resource compiler. Reads a module's resource scripts
// (.rc, described in ui/resources/README.md) and string tables and writes
// one C++ source that defines the module's exported ZephraResources record:
// strings, dialog templates in the platform's DLGTEMPLATE layout, and icons
// and bitmaps as packed bitmaps read from .bmp files.
//
//   zephra-rc --out FILE.cpp --define HEADER.h... [--strings FILE.txt]... FILE.rc...
//
// Style names are read from the #define lines of the given headers, so a
// script can use every constant the platform declarations have. Every
// fault names its file and line and fails the build.
#include "platform/base/byte_writer.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Carries a finished message from the point of the fault up to main, which prints it and returns
// 1. Defines::Number is the one place that catches it earlier, because there a body that cannot be
// evaluated only means "not a constant".
struct Failure {
    std::string Message;
};

// Being noreturn lets functions such as Expression::Primary end in a call to Fail with no value to
// return, and lets the token switch leave k unset in its default case.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw Failure{where + ": " + what};
}

// Reads in binary mode, since the same function serves text files and .bmp files, whose bytes must
// arrive unchanged. The message has no line number because the fault concerns the file as a whole.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure{path + ": cannot be read"};
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Decodes one sequence per turn: the lead byte gives the length n and its own payload bits, and
// each following byte adds six more. The where argument is used only in the fault message.
std::u16string Utf8ToUtf16(const std::string& s, const std::string& where) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0;
        size_t n = 0;
        if (c < 0x80) {
            cp = c, n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F, n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F, n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07, n = 4;
        } else {
            Fail(where, "text is not UTF-8");
        }
        // Checked before the inner loop reads s[i + k], so a sequence cut off by the end of the
        // text fails instead of reading past it.
        if (i + n > s.size()) {
            Fail(where, "text is not UTF-8");
        }
        for (size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) {
                Fail(where, "text is not UTF-8");
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        i += n;
        // Code points above 0xFFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600; its
        // upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// ---------------------------------------------------------------- tokens
enum class Tok { Number, Name, String, Comma, Bar, Plus, Minus, LParen, RParen, End };

// Value is set for Number tokens and Text for names and strings; the other kinds carry only their
// line. Line is what Script::Where reports.
struct Token {
    Tok Kind;
    std::string Text; // names and strings (strings unescaped, UTF-8)
    int64_t Value = 0;
    int Line = 0;
};

// Tokens of a script or of a #define body. Strings take the C escapes
// \n \t \\ \" and a doubled quote; an L or u prefix is allowed.
std::vector<Token> Tokenise(const std::string& text, const std::string& file, int firstLine) {
    std::vector<Token> out;
    int line = firstLine;
    size_t i = 0;
    auto where = [&] { return file + ":" + std::to_string(line); };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line, ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t e = text.find("*/", i + 2);
            if (e == std::string::npos) {
                Fail(where(), "comment not closed");
            }
            // Newlines inside the comment are counted here because i then jumps past it; without
            // this, later tokens would report lines that are too low.
            for (size_t k = i; k < e; ++k) {
                line += text[k] == '\n';
            }
            i = e + 2;
            continue;
        }
        // This skips every line part starting with #, so #include and #define lines in a script
        // have no effect. Constants come only from the headers given with --define.
        if (c == '#') { // a comment line in a script
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
            continue;
        }
        // Tested before names are read; otherwise L"x" would become a name L followed by a string.
        const bool prefixed = (c == 'L' || c == 'u') && i + 1 < text.size() && text[i + 1] == '"';
        if (c == '"' || prefixed) {
            i += prefixed ? 2 : 1;
            std::string s;
            for (;;) {
                // A string has to close on the line where it opens, so the line stored with its
                // token is also the line where it began.
                if (i >= text.size() || text[i] == '\n') {
                    Fail(where(), "text not closed");
                }
                const char d = text[i++];
                if (d == '"') {
                    // A quote directly after a closing quote continues the string: "a""b" is the
                    // one text a"b. With a space between them, "a" "b" gives two String tokens, as
                    // neighbouring strings are not joined.
                    if (i < text.size() && text[i] == '"') {
                        s.push_back('"');
                        ++i;
                        continue;
                    }
                    break;
                }
                if (d == '\\') {
                    if (i >= text.size()) {
                        Fail(where(), "text not closed");
                    }
                    const char e = text[i++];
                    switch (e) {
                    case 'n':
                        s.push_back('\n');
                        break;
                    case 't':
                        s.push_back('\t');
                        break;
                    case '\\':
                        s.push_back('\\');
                        break;
                    case '"':
                        s.push_back('"');
                        break;
                    default:
                        Fail(where(), std::string("unknown escape \\") + e);
                    }
                    continue;
                }
                s.push_back(d);
            }
            out.push_back({Tok::String, s, 0, line});
            continue;
        }
        if (c >= '0' && c <= '9') {
            size_t e = i;
            int base = 10;
            if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
                base = 16, e = i + 2;
            }
            // Marks where the digits start, after any 0x, so that a bare 0x is caught below as
            // having none. In a decimal number the scan stops at a letter: 12AB gives the number
            // 12 and then the name AB.
            const size_t digits = e;
            while (e < text.size() && std::isxdigit(static_cast<unsigned char>(text[e])) &&
                   (base == 16 || std::isdigit(static_cast<unsigned char>(text[e])))) {
                ++e;
            }
            if (e == digits) {
                Fail(where(), "not a number");
            }
            const int64_t v = std::stoll(text.substr(digits, e - digits), nullptr, base);
            // Integer suffixes as in 0x80000000L are read over and dropped. Values are held in 64
            // bits, so such a style constant stays positive here and is cut to 32 bits only in
            // Script::Style.
            while (e < text.size() &&
                   (text[e] == 'L' || text[e] == 'U' || text[e] == 'l' || text[e] == 'u')) {
                ++e;
            }
            out.push_back({Tok::Number, "", v, line});
            i = e;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t e = i;
            while (e < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[e])) || text[e] == '_')) {
                ++e;
            }
            out.push_back({Tok::Name, text.substr(i, e - i), 0, line});
            i = e;
            continue;
        }
        Tok k;
        switch (c) {
        case ',':
            k = Tok::Comma;
            break;
        case '|':
            k = Tok::Bar;
            break;
        case '+':
            k = Tok::Plus;
            break;
        case '-':
            k = Tok::Minus;
            break;
        case '(':
            k = Tok::LParen;
            break;
        case ')':
            k = Tok::RParen;
            break;
        default:
            Fail(where(), std::string("unexpected character '") + c + "'");
        }
        out.push_back({k, "", 0, line});
        ++i;
    }
    // Gives the end its own token with the last line reached, so "END expected" and similar faults
    // at the end of a file still have a line to name.
    out.push_back({Tok::End, "", 0, line});
    return out;
}

// ---------------------------------------------------------------- constants
// Names from #define lines, evaluated when a script uses them.
struct Defines {
    std::map<std::string, std::pair<std::string, int>> Body; // text, line
    std::map<std::string, std::string> Files;
    // The names whose bodies are being evaluated at this moment. Number consults it to stop at
    // definitions that lead back to themselves.
    std::set<std::string> Evaluating;

    // Joins lines ending in a backslash into one logical line before looking for #define. A later
    // definition of the same name replaces the earlier one, also across headers.
    void Read(const std::string& path) {
        std::istringstream in(ReadFile(path));
        std::string line, logical;
        int n = 0, start = 0;
        while (std::getline(in, line)) {
            ++n;
            // The first physical line of a joined definition is the one remembered. The joined
            // body holds no newlines, so its tokens all report that line.
            if (logical.empty()) {
                start = n;
            }
            if (!line.empty() && line.back() == '\\') {
                line.pop_back();
                logical += line + " ";
                continue;
            }
            logical += line;
            std::istringstream l(logical);
            std::string hash, name;
            l >> hash >> name;
            // The name is the text up to the next space, so a parenthesis inside it marks a macro
            // with parameters, which is passed over. In #define X (1) the parenthesis belongs to
            // the body and X is kept.
            if (hash == "#define" && !name.empty() && name.find('(') == std::string::npos) {
                std::string body;
                std::getline(l, body);
                const size_t comment = body.find("//");
                if (comment != std::string::npos) {
                    body.resize(comment);
                }
                Body[name] = {body, start};
                Files[name] = path;
            }
            logical.clear();
        }
    }

    std::optional<int64_t> Number(const std::string& name);
    // Gives a value only when the whole body is one string: exactly a String token and End. A name
    // defined as another name is not followed. Control uses this for window classes given by
    // constant.
    std::optional<std::string> Text(const std::string& name) {
        auto it = Body.find(name);
        if (it == Body.end()) {
            return std::nullopt;
        }
        auto t = Tokenise(it->second.first, Files[name], it->second.second);
        if (t.size() == 2 && t[0].Kind == Tok::String) {
            return t[0].Text;
        }
        return std::nullopt;
    }
};

// A constant expression: numbers and names joined by |, + and -, with
// parentheses and a leading minus; NOT x inside a style removes x's bits.
struct Expression {
    const std::vector<Token>& T;
    size_t& P;
    Defines& D;
    std::string Where;

    // The minus applies to the next primary alone, so -2 + 5 is 3. The End token matches no case
    // and falls through to the fault, which keeps P within the tokens.
    int64_t Primary() {
        const Token& t = T[P];
        if (t.Kind == Tok::Minus) {
            ++P;
            return -Primary();
        }
        if (t.Kind == Tok::Number) {
            ++P;
            return t.Value;
        }
        if (t.Kind == Tok::LParen) {
            ++P;
            int64_t v = Or();
            if (T[P].Kind != Tok::RParen) {
                Fail(Where, "')' expected");
            }
            ++P;
            return v;
        }
        if (t.Kind == Tok::Name) {
            ++P;
            // Goes back into Defines, which may start another Expression over that name's body;
            // this mutual recursion is how constants built from other constants are resolved.
            auto v = D.Number(t.Text);
            if (!v) {
                Fail(Where, "unknown constant " + t.Text);
            }
            return *v;
        }
        Fail(Where, "a number or a constant expected");
    }
    // Works from left to right: 10 - 3 + 2 is first 7, then 9. It leaves a | untouched for its
    // caller.
    int64_t Sum() {
        int64_t v = Primary();
        while (T[P].Kind == Tok::Plus || T[P].Kind == Tok::Minus) {
            const bool plus = T[P++].Kind == Tok::Plus;
            const int64_t w = Primary();
            v = plus ? v + w : v - w;
        }
        return v;
    }
    int64_t Or() {
        int64_t v = Sum();
        while (T[P].Kind == Tok::Bar) {
            ++P;
            v |= Sum();
        }
        return v;
    }
};

std::optional<int64_t> Defines::Number(const std::string& name) {
    auto it = Body.find(name);
    // With A defined as B and B as A, evaluating A asks for B, which asks for A again; A is
    // already in Evaluating, so the lookup gives nothing and the recursion ends.
    if (it == Body.end() || Evaluating.count(name)) {
        return std::nullopt;
    }
    Evaluating.insert(name);
    std::optional<int64_t> result;
    try {
        // Casts such as ((HWND)-1) are not constants a script needs.
        auto t = Tokenise(it->second.first, Files[name], it->second.second);
        size_t p = 0;
        Expression e{t, p, *this, name};
        const int64_t v = e.Or();
        // Tokens left over after the expression mean the body is more than a constant, so no value
        // is returned rather than that of its first part.
        if (t[p].Kind == Tok::End) {
            result = v;
        }
    } catch (const Failure&) {
    }
    // Reached after a caught Failure as well. If the name stayed in the set, each later use of it
    // would look like a cycle and be reported as unknown.
    Evaluating.erase(name);
    return result;
}

// ---------------------------------------------------------------- resources
struct Resource {
    unsigned Type;
    unsigned Id;
    std::vector<uint8_t> Data;
    std::string Where;
};

// Collects the results of all string files and scripts of one run, so a duplicate is found even
// when its two definitions are in different files. The map keeps the strings in ascending order of
// id, and Write emits them in that order.
struct Output {
    std::map<unsigned, std::pair<std::u16string, std::string>> Strings; // id → text, where
    std::vector<Resource> Resources;

    void AddString(unsigned id, std::u16string text, const std::string& where) {
        // emplace leaves an existing entry as it is, so on a duplicate the iterator still leads to
        // the first definition and its position can be quoted.
        auto [it, fresh] = Strings.emplace(id, std::make_pair(std::move(text), where));
        if (!fresh) {
            Fail(where,
                 "string " + std::to_string(id) + " is also defined at " + it->second.second);
        }
    }
    // The key is type and id together: dialog 100 and icon 100 may both exist, two dialogs 100 may
    // not.
    void Add(Resource r) {
        for (const Resource& o : Resources) {
            if (o.Type == r.Type && o.Id == r.Id) {
                Fail(r.Where,
                     "resource " + std::to_string(r.Id) + " is also defined at " + o.Where);
            }
        }
        Resources.push_back(std::move(r));
    }
};

// The platform's numbers for these resource types, written as they are into the generated table.
constexpr unsigned kRtBitmap = 2, kRtIcon = 3, kRtDialog = 5;

using Writer = zephra::base::ByteWriter;

// A .bmp file as a packed bitmap: the file header is dropped, the rest is
// kept as it is, after checking that the headers and bits are all there.
std::vector<uint8_t> PackedBitmap(const std::string& path, const std::string& where) {
    const std::string f = ReadFile(path);
    // Reads a little-endian 32-bit value with no bounds check. The first test below keeps this in
    // range: it asks for 54 bytes before u32(14) is evaluated, and the highest offset read is 22.
    auto u32 = [&](size_t o) {
        return static_cast<uint32_t>(
            static_cast<unsigned char>(f[o]) | (static_cast<unsigned char>(f[o + 1]) << 8) |
            (static_cast<unsigned char>(f[o + 2]) << 16) |
            (static_cast<uint32_t>(static_cast<unsigned char>(f[o + 3])) << 24));
    };
    // 54 is the 14-byte file header plus the 40-byte info header, whose first field at offset 14
    // holds its own size.
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M' || u32(14) != 40) {
        Fail(where, path + " is not a bitmap file with a 40-byte header");
    }
    const uint32_t offBits = u32(10);
    const auto width = static_cast<int32_t>(u32(18));
    const auto height = static_cast<int32_t>(u32(22));
    const uint32_t bits =
        (static_cast<unsigned char>(f[28]) | (static_cast<unsigned char>(f[29]) << 8));
    // Bitmap rows are padded to whole 32-bit units. A row 5 pixels wide at 24 bits has 120 bits;
    // (120 + 31) / 32 is 4 units, hence 16 bytes.
    const uint64_t row =
        ((static_cast<uint64_t>(bits) * static_cast<uint64_t>(width < 0 ? -width : width) + 31) /
         32) *
        4;
    // The offset in the file just past the last row. A negative height marks a bitmap stored from
    // the top down, so its size counts without the sign. With pixels starting at 54 and two rows
    // of 16 bytes this is 86.
    const uint64_t need = offBits + row * static_cast<uint64_t>(height < 0 ? -height : height);
    if (width == 0 || height == 0 || offBits < 54 || need > f.size()) {
        Fail(where, path + " is cut short or has no pixels");
    }
    // Colour table and bits follow the header directly in a packed bitmap.
    std::vector<uint8_t> out(f.begin() + 14, f.begin() + static_cast<std::ptrdiff_t>(need));
    return out;
}

// Gives "." for a path without a slash, so that the caller can always append "/" and a file name.
// Bitmaps are thus looked up beside the script and not in the working directory.
std::string Dir(const std::string& path) {
    const size_t s = path.find_last_of('/');
    return s == std::string::npos ? std::string(".") : path.substr(0, s);
}

// A recursive-descent parser over the tokens of one script. Each method starts at the current
// token and leaves p_ just past what it has read. The constructor already reads and tokenises the
// file, so a malformed token fails before Run starts.
class Script {
  public:
    Script(const std::string& path, Defines& d, Output& out)
        : path_(path), t_(Tokenise(ReadFile(path), path, 1)), d_(d), out_(out) {}

    // A STRINGTABLE stands alone, while the other statements begin with their id, so the keyword
    // has to be tested before an id is read.
    void Run() {
        while (Peek().Kind != Tok::End) {
            if (IsName("STRINGTABLE")) {
                ++p_;
                StringTable();
                continue;
            }
            const unsigned id = Id();
            const std::string kind = Name("DIALOG, DIALOGEX, ICON or BITMAP");
            // Both keywords take the same path and give the same plain template; the extended
            // template format is not written.
            if (kind == "DIALOG" || kind == "DIALOGEX") {
                Dialog(id);
            } else if (kind == "ICON" || kind == "BITMAP") {
                // Taken before the file name is consumed, because Where describes the current
                // token and would afterwards name the line of the next statement.
                const std::string where = Where();
                const std::string file = String("a file name");
                out_.Add({kind == "ICON" ? kRtIcon : kRtBitmap, id,
                          PackedBitmap(Dir(path_) + "/" + file, where), where});
            } else {
                Fail(Where(), "DIALOG, ICON or BITMAP expected, not " + kind);
            }
        }
    }

  private:
    // Two of the fields have alternatives: a ClassAtom other than 0 is written in place of
    // ClassText, and a TitleOrdinal of 0 or more in place of Title.
    struct Item {
        uint32_t Style, ExStyle;
        int16_t X, Y, Cx, Cy;
        uint16_t Id;
        std::u16string ClassText;
        uint16_t ClassAtom = 0;
        std::u16string Title;
        int TitleOrdinal = -1;
    };

    const Token& Peek() const { return t_[p_]; }
    std::string Where() const { return path_ + ":" + std::to_string(Peek().Line); }
    bool IsName(const char* n) const { return Peek().Kind == Tok::Name && Peek().Text == n; }
    bool Accept(Tok k) {
        if (Peek().Kind == k) {
            ++p_;
            return true;
        }
        return false;
    }
    void Comma() {
        if (!Accept(Tok::Comma)) {
            Fail(Where(), "',' expected");
        }
    }
    std::string Name(const char* what) {
        if (Peek().Kind != Tok::Name) {
            Fail(Where(), std::string(what) + " expected");
        }
        return t_[p_++].Text;
    }
    std::string String(const char* what) {
        if (Peek().Kind != Tok::String) {
            Fail(Where(), std::string(what) + " expected in double quotes");
        }
        return t_[p_++].Text;
    }
    // Stops at Sum, so a | in an id or coordinate is accepted only inside parentheses.
    int64_t Value() {
        Expression e{t_, p_, d_, Where()};
        return e.Sum();
    }
    // The position is saved first because Value moves the cursor, possibly to another line. The
    // upper limit is what fits in 16 bits.
    unsigned Id() {
        const std::string where = Where();
        const int64_t v = Value();
        if (v < 1 || v > 0xFFFF) {
            Fail(where, "an id from 1 to 65535 expected");
        }
        return static_cast<unsigned>(v);
    }
    // A style: constants joined by |, where NOT c removes c's bits from
    // what the statement gives by default.
    uint32_t Style(uint32_t base) {
        uint32_t add = 0, remove = 0;
        for (;;) {
            if (IsName("NOT")) {
                ++p_;
                Expression e{t_, p_, d_, Where()};
                remove |= static_cast<uint32_t>(e.Sum());
            } else {
                Expression e{t_, p_, d_, Where()};
                add |= static_cast<uint32_t>(e.Sum());
            }
            if (!Accept(Tok::Bar)) {
                break;
            }
        }
        return (base | add) & ~remove;
    }
    int16_t Coordinate() {
        const std::string where = Where();
        const int64_t v = Value();
        if (v < -32768 || v > 32767) {
            Fail(where, "a coordinate from -32768 to 32767 expected");
        }
        return static_cast<int16_t>(v);
    }

    void StringTable() {
        if (!Accept(Tok::Name) || t_[p_ - 1].Text != "BEGIN") {
            Fail(Where(), "BEGIN expected");
        }
        while (!IsName("END")) {
            if (Peek().Kind == Tok::End) {
                Fail(Where(), "END expected");
            }
            const std::string where = Where();
            const unsigned id = Id();
            // The comma between id and text is optional, so the result of Accept is ignored.
            Accept(Tok::Comma);
            out_.AddString(id, Utf8ToUtf16(String("a text"), where), where);
        }
        ++p_;
    }

    // Reads the position and size, then the optional lines, then the controls, and only then
    // writes the template. The header holds the number of controls ahead of the controls
    // themselves, so they are gathered in a vector first.
    void Dialog(unsigned id) {
        // Run has just consumed the DIALOG keyword, so the token before the cursor gives the line
        // of the statement.
        const std::string where = path_ + ":" + std::to_string(t_[p_ - 1].Line);
        const int16_t x = Coordinate();
        Comma();
        const int16_t y = Coordinate();
        Comma();
        const int16_t cx = Coordinate();
        Comma();
        const int16_t cy = Coordinate();
        uint32_t style = 0x80000000u | 0x00C00000u | 0x00080000u; // WS_POPUP|WS_CAPTION|WS_SYSMENU
        uint32_t exStyle = 0;
        std::u16string caption, face;
        int points = -1;
        // The optional lines may come in any order, and if one is repeated the later one counts.
        for (;;) {
            if (IsName("STYLE")) {
                ++p_;
                // Starts from 0 and not from the default above, so a STYLE line replaces the
                // default style entirely instead of adding to it.
                style = Style(0);
            } else if (IsName("EXSTYLE")) {
                ++p_;
                exStyle = Style(0);
            } else if (IsName("CAPTION")) {
                ++p_;
                caption = Utf8ToUtf16(String("a caption"), Where());
            } else if (IsName("FONT")) {
                ++p_;
                points = static_cast<int>(Value());
                Comma();
                face = Utf8ToUtf16(String("a face name"), Where());
            } else {
                break;
            }
        }
        // The style bit and the font fields must agree, because a reader of the template decides
        // by this bit whether a point size and a face name follow the caption. It is set after the
        // loop so that a STYLE line below FONT cannot drop it.
        if (points >= 0) {
            style |= 0x40; // DS_SETFONT
        } else if (style & 0x40) {
            Fail(where, "DS_SETFONT without a FONT line");
        }
        if (!IsName("BEGIN")) {
            Fail(Where(), "BEGIN expected");
        }
        ++p_;
        std::vector<Item> items;
        std::set<unsigned> ids;
        while (!IsName("END")) {
            if (Peek().Kind == Tok::End) {
                Fail(Where(), "END expected");
            }
            const std::string at = Where();
            Item it = Control();
            // 0xFFFF is what ControlId gives for -1, the usual id of labels and other controls the
            // program does not address, so it may occur more than once.
            if (it.Id != 0xFFFF && !ids.insert(it.Id).second) {
                Fail(at, "control id " + std::to_string(it.Id) + " used twice");
            }
            items.push_back(std::move(it));
        }
        ++p_;
        // The header stores the count in 16 bits; a larger one would be cut and no longer match
        // the controls that follow.
        if (items.size() > 0xFFFF) {
            Fail(where, "too many controls");
        }
        Writer w;
        w.Dword(style);
        w.Dword(exStyle);
        w.Word(static_cast<uint32_t>(items.size()));
        // The order of these writes is the layout itself: fields have no tags, so moving one
        // shifts the meaning of everything after it.
        for (int16_t v : {x, y, cx, cy}) {
            w.Word(static_cast<uint16_t>(v));
        }
        w.Word(0); // no menu
        w.Word(0); // the dialog class
        w.Text(caption);
        if (style & 0x40) {
            w.Word(static_cast<uint32_t>(points));
            w.Text(face);
        }
        for (const Item& it : items) {
            // The platform expects each control's entry to start on a 4-byte boundary, and the
            // texts before it can end at any even offset.
            w.AlignDword();
            w.Dword(it.Style);
            w.Dword(it.ExStyle);
            for (int16_t v : {it.X, it.Y, it.Cx, it.Cy}) {
                w.Word(static_cast<uint16_t>(v));
            }
            w.Word(it.Id);
            if (it.ClassAtom != 0) {
                // A leading 0xFFFF says that a number follows instead of text, here a predefined
                // window class and below the ordinal of an icon.
                w.Word(0xFFFF);
                w.Word(it.ClassAtom);
            } else {
                w.Text(it.ClassText);
            }
            if (it.TitleOrdinal >= 0) {
                w.Word(0xFFFF);
                w.Word(static_cast<uint32_t>(it.TitleOrdinal));
            } else {
                w.Text(it.Title);
            }
            w.Word(0); // no creation data
        }
        out_.Add({kRtDialog, id, std::move(w.B), where});
    }

    // Class names compare without regard to case, as on the platform, so "Button" and "BUTTON"
    // both give 0x80. A result of 0 means the class is not predefined and has to be written by
    // name.
    static uint16_t Atom(const std::string& cls) {
        std::string l;
        for (char c : cls) {
            l.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
        if (l == "button")
            return 0x80;
        if (l == "edit")
            return 0x81;
        if (l == "static")
            return 0x82;
        if (l == "listbox")
            return 0x83;
        if (l == "scrollbar")
            return 0x84;
        if (l == "combobox")
            return 0x85;
        return 0;
    }

    uint16_t ControlId() {
        const std::string where = Where();
        const int64_t v = Value();
        if (v < -1 || v > 0xFFFF) {
            Fail(where, "a control id from -1 to 65535 expected");
        }
        // Keeps the low 16 bits, so -1 becomes 0xFFFF.
        return static_cast<uint16_t>(v & 0xFFFF);
    }

    // Without size, Cx and Cy keep the zeros the Item started with; the ICON statement uses this
    // because its size is optional.
    void Place(Item* it, bool size) {
        it->X = Coordinate();
        Comma();
        it->Y = Coordinate();
        if (size) {
            Comma();
            it->Cx = Coordinate();
            Comma();
            it->Cy = Coordinate();
        }
    }

    // Parses one statement in one of three forms: CONTROL, which spells out its class and style;
    // ICON, whose title may be a resource id; and the short statements looked up in kShort. Each
    // form starts with the child and visible bits, which a script can take away with NOT.
    Item Control() {
        constexpr uint32_t kChild = 0x40000000u | 0x10000000u; // WS_CHILD|WS_VISIBLE
        constexpr uint32_t kTab = 0x00010000u, kGroup = 0x00020000u, kBorder = 0x00800000u;
        const std::string where = Where();
        const std::string kind = Name("a control statement");
        Item it{};
        it.Style = kChild;
        // A row gives the class and default style a keyword stands for. Text says whether the
        // statement opens with a text: LTEXT "Name", 10, ... does, EDITTEXT 11, ... goes straight
        // to the id.
        struct Short {
            const char* Name;
            uint16_t Atom;
            uint32_t Style;
            bool Text;
        };
        static const Short kShort[] = {
            {"PUSHBUTTON", 0x80, 0x0 | kTab, true},
            {"DEFPUSHBUTTON", 0x80, 0x1 | kTab, true},
            {"CHECKBOX", 0x80, 0x2 | kTab, true},
            {"AUTOCHECKBOX", 0x80, 0x3 | kTab, true},
            {"RADIOBUTTON", 0x80, 0x4, true},
            {"AUTORADIOBUTTON", 0x80, 0x9, true},
            {"GROUPBOX", 0x80, 0x7, true},
            {"LTEXT", 0x82, 0x0 | kGroup, true},
            {"CTEXT", 0x82, 0x1 | kGroup, true},
            {"RTEXT", 0x82, 0x2 | kGroup, true},
            {"EDITTEXT", 0x81, kBorder | kTab, false},
            {"LISTBOX", 0x83, 0x1 | kBorder, false},
            {"COMBOBOX", 0x85, 0x1 | kTab, false},
        };
        if (kind == "CONTROL") {
            it.Title = Utf8ToUtf16(String("the control's text"), where);
            Comma();
            it.Id = ControlId();
            Comma();
            std::string cls;
            if (Peek().Kind == Tok::String) {
                cls = String("a class");
            } else {
                // An unquoted class must be a constant defined as a string in one of the headers;
                // the bare name is not taken as the class itself.
                const std::string n = Name("a class");
                auto text = d_.Text(n);
                if (!text) {
                    Fail(where, "unknown class constant " + n);
                }
                cls = *text;
            }
            it.ClassAtom = Atom(cls);
            it.ClassText = Utf8ToUtf16(cls, where);
            Comma();
            // CONTROL adds no tab stop, group or border of its own, unlike the short statements,
            // so the script has to name those it needs.
            it.Style = Style(kChild);
            Comma();
            Place(&it, true);
            if (Accept(Tok::Comma)) {
                it.ExStyle = Style(0);
            }
            return it;
        }
        if (kind == "ICON") {
            // ICON icon, id, x, y [, cx, cy [, style [, exstyle]]]
            it.ClassAtom = 0x82;
            if (Peek().Kind == Tok::String) {
                it.Title = Utf8ToUtf16(String("an icon"), where);
            } else {
                // Id accepts 1 to 65535, which cannot be mistaken for the -1 that stands for "the
                // title is text".
                it.TitleOrdinal = static_cast<int>(Id());
            }
            Comma();
            it.Id = ControlId();
            Comma();
            Place(&it, false);
            it.Style = kChild | 0x3; // SS_ICON
            if (Accept(Tok::Comma)) {
                it.Cx = Coordinate();
                Comma();
                it.Cy = Coordinate();
                if (Accept(Tok::Comma)) {
                    // Passes the style built so far as the base, so the statement's own style adds
                    // to the defaults and can remove them with NOT. The short statements do the
                    // same below.
                    it.Style = Style(it.Style);
                    if (Accept(Tok::Comma)) {
                        it.ExStyle = Style(0);
                    }
                }
            }
            return it;
        }
        for (const Short& s : kShort) {
            if (kind != s.Name) {
                continue;
            }
            it.ClassAtom = s.Atom;
            if (s.Text) {
                it.Title = Utf8ToUtf16(String("the control's text"), where);
                Comma();
            }
            it.Id = ControlId();
            Comma();
            Place(&it, true);
            it.Style = kChild | s.Style;
            if (Accept(Tok::Comma)) {
                it.Style = Style(it.Style);
                if (Accept(Tok::Comma)) {
                    it.ExStyle = Style(0);
                }
            }
            return it;
        }
        Fail(where, "unknown control statement " + kind);
    }

    std::string path_;
    std::vector<Token> t_;
    // The index of the current token. It moves only past tokens that were recognised and never
    // past End, which keeps Peek within the vector.
    size_t p_ = 0;
    Defines& d_;
    Output& out_;
};

// The older string table form: an id, a tab and the text as the contents
// of a C string literal, one a line; # starts a comment line.
void ReadStrings(const std::string& path, Output& out) {
    std::istringstream in(ReadFile(path));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        const std::string where = path + ":" + std::to_string(n);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t tab = line.find('\t');
        // The first character that is not a digit must be the tab, so "12", a tab and a text pass,
        // while "12a", a leading space or a missing id fail before the number is converted.
        if (tab == std::string::npos || tab == 0 || line.find_first_not_of("0123456789") != tab) {
            Fail(where, "not an id, a tab and a text");
        }
        const unsigned id = static_cast<unsigned>(std::stoul(line.substr(0, tab)));
        // Putting the text in quotes lets Tokenise apply the same escapes as in scripts. A valid
        // line gives one String and End. A text ending in a single backslash escapes the added
        // quote and fails as not closed.
        auto t = Tokenise("\"" + line.substr(tab + 1) + "\"", path, n);
        if (t.size() != 2 || t[0].Kind != Tok::String) {
            Fail(where, "the text is not the contents of a C string literal");
        }
        out.AddString(id, Utf8ToUtf16(t[0].Text, where), where);
    }
}

// Writes printable ASCII as it is and the rest as escapes, so the generated source is plain ASCII
// whatever the language of the strings. Each UTF-16 unit is escaped by itself, so a surrogate pair
// becomes two escapes.
std::string Literal(const std::u16string& s) {
    std::string out = "u\"";
    bool hex = false; // the last character was a hex escape
    char buf[16];
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            // A hex escape takes in as many hex digits as follow it. For é and then a, \x00E9a
            // would be read as one number; closing and reopening the literal gives "\x00E9" u"a",
            // which the compiler joins after reading the escapes.
            if (hex && std::isxdigit(static_cast<int>(c))) {
                out += "\" u\""; // a following hex digit would join the escape
            }
            if (c == '\\' || c == '"') {
                out.push_back('\\');
            }
            out.push_back(static_cast<char>(c));
            hex = false;
        } else if (c == '\n') {
            out += "\\n";
            hex = false;
        } else {
            std::snprintf(buf, sizeof buf, "\\x%04X", static_cast<unsigned>(c));
            out += buf;
            hex = true;
        }
    }
    return out + "\"";
}

// Builds the whole source in memory first, so that it can be compared with the existing file
// before anything on disk is touched.
void Write(const Output& out, const std::string& path) {
    std::ostringstream s;
    s << "// Generated by zephra-rc from the module's resource scripts; edit those.\n"
         "#include \"win_user.h\"\n\nnamespace {\n";
    s << "const ZEPHRA_STRING_RESOURCE kStrings[] = {\n";
    for (const auto& [id, text] : out.Strings) {
        s << "    {" << id << ", " << Literal(text.first) << "},\n";
    }
    // C++ does not allow an array without elements, so an empty table gets one dummy row. The
    // counts in the final record come from the real sizes and stay 0, so a reader that goes by
    // them does not reach it.
    if (out.Strings.empty()) {
        s << "    {0, nullptr},\n";
    }
    s << "};\n";
    for (size_t i = 0; i < out.Resources.size(); ++i) {
        // The index in kData ties each array to its row in kResources below; both loops walk the
        // same vector in the same order. The alignment is needed because the templates and bitmap
        // headers hold 32-bit fields, which a plain byte array would not align.
        s << "alignas(4) const BYTE kData" << i << "[] = {";
        const auto& d = out.Resources[i].Data;
        for (size_t k = 0; k < d.size(); ++k) {
            s << (k % 16 ? " " : "\n    ") << static_cast<unsigned>(d[k]) << ",";
        }
        s << "\n};\n";
    }
    s << "const ZEPHRA_RESOURCE kResources[] = {\n";
    for (size_t i = 0; i < out.Resources.size(); ++i) {
        const auto& r = out.Resources[i];
        s << "    {" << r.Type << ", " << r.Id << ", kData" << i << ", sizeof kData" << i << "},\n";
    }
    if (out.Resources.empty()) {
        s << "    {0, 0, nullptr, 0},\n";
    }
    s << "};\n} // namespace\n\nZEPHRA_EXPORT const ZEPHRA_RESOURCES ZephraResources = {"
      << out.Strings.size() << ", kStrings, " << out.Resources.size() << ", kResources};\n";
    const std::string text = s.str();
    // Rewritten only when it changes, so the module is not rebuilt for nothing.
    std::ifstream old(path, std::ios::binary);
    if (old) {
        std::ostringstream o;
        o << old.rdbuf();
        if (o.str() == text) {
            return;
        }
    }
    // The new text goes to a neighbouring file that is then renamed to the target, so the target
    // is not opened for writing. The inner block ends the life of the stream and so closes the
    // file before the rename.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary);
        f << text;
        if (!f) {
            throw Failure{tmp + ": cannot be written"};
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        throw Failure{path + ": cannot be written"};
    }
}

} // namespace

// Returns 2 for a wrong command line, 1 for a fault in the input or output, and 0 on success.
// Options and scripts may be mixed freely, since they are only collected here and processed
// afterwards in a fixed order.
int main(int argc, char** argv) {
    std::string outPath;
    std::vector<std::string> defines, strings, scripts;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that comes last without its value does not match here and is reported by the
        // next branch as unknown. If --out is repeated the last one counts, while the other two
        // options collect their values.
        if ((a == "--out" || a == "--define" || a == "--strings") && i + 1 < argc) {
            (a == "--out"      ? outPath
             : a == "--define" ? defines.emplace_back()
                               : strings.emplace_back()) = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "zephra-rc: unknown option %s\n", a.c_str());
            return 2;
        } else {
            scripts.push_back(a);
        }
    }
    if (outPath.empty()) {
        std::fprintf(stderr, "usage: zephra-rc --out FILE.cpp [--define HEADER]... "
                             "[--strings FILE]... [FILE.rc]...\n");
        return 2;
    }
    try {
        // The headers come first because scripts evaluate constants as they are parsed. The same
        // Defines and Output then serve all files, and Write runs only if none of them failed, so
        // a fault leaves the previous output in place.
        Defines d;
        for (const auto& h : defines) {
            d.Read(h);
        }
        Output out;
        for (const auto& f : strings) {
            ReadStrings(f, out);
        }
        for (const auto& f : scripts) {
            Script(f, d, out).Run();
        }
        Write(out, outPath);
    } catch (const Failure& f) {
        std::fprintf(stderr, "zephra-rc: %s\n", f.Message.c_str());
        return 1;
    }
    return 0;
}
