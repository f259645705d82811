/*
 * Reads the text of a Windows resource script and its ids header into a ResourceScript: dialogs,
 * icons and strings, with other resources skipped over. ReadHeader first turns the header's
 * #define lines into numbers and texts; Parser then walks the script by recursive descent, taking
 * tokens from a Lexer that looks one token ahead and drops blanks, comments and preprocessor
 * lines. Header values go through the same Lexer and Expr as the script. Malformed input throws
 * ParseError, naming a line, and ParseResourceScript hands its caller either a whole result or a
 * message.
 */
#include "framework/qt/resource_script.h"

#include <climits>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace
{
using Symbols = std::map<std::string, long long, std::less<>>;
// The header's text macros, as #define NAME "text" gives them.
using Texts = std::map<std::string, std::string, std::less<>>;

struct Macros
{
    Symbols numbers;
    Texts texts;
};

// Thrown inside the parser only; ParseResourceScript turns it into false + message.
struct ParseError
{
    std::string message;
};

// Far above any id or coordinate, far below where int64 arithmetic could overflow.
constexpr long long kValueLimit = 1LL << 33;
// Deep enough for any real expression, shallow enough that hostile input cannot
// exhaust the stack.
constexpr int kMaxNesting = 64;

enum class Kind
{
    End,
    Name,
    Number,
    String,
    Punct
};

// A token owns its text, so it stays usable after the lexer has moved on; the parser relies on
// this when it keeps a name or an opening BEGIN for later error messages.
struct Token
{
    Kind kind = Kind::End;
    std::string text; // the name, the number as written, the decoded string, or the character
    // Set for Kind::Number only, and then 0 to 0xFFFFFFFF; a sign is a separate Punct token.
    long long value = 0;
    // The line the token starts on; for End, the line where the last token before it ended, if
    // there is one.
    int line = 0;
    size_t begin = 0, end = 0; // offsets in the source
};

bool IsIdentStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentChar(char c)
{
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Each branch puts the high bits in the lead byte and six bits in each byte after it: 0x20AC takes
// the third and gives E2 82 AC. WideUnits passes at most 0x10FFFF and no lone surrogate; neither
// is checked here.
void AppendUtf8(std::string& out, unsigned cp)
{
    if (cp < 0x80)
    {
        out += static_cast<char>(cp);
    }
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// An L"..." string's escapes are UTF-16 code units; a surrogate pair written as
// two escapes is one character.
class WideUnits
{
public:
    explicit WideUnits(std::string& out) : m_out(out) {}
    void Add(unsigned unit)
    {
        // The pair's halves each carry ten bits: D83D then DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        if (m_high != 0 && unit >= 0xDC00 && unit <= 0xDFFF)
        {
            AppendUtf8(m_out, 0x10000 + ((m_high - 0xD800) << 10) + (unit - 0xDC00));
            m_high = 0;
            return;
        }
        Flush();
        if (unit >= 0xD800 && unit <= 0xDBFF)
            m_high = unit;
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            AppendUtf8(m_out, 0xFFFD);
        else
            AppendUtf8(m_out, unit);
    }
    // Must run before anything else is appended to the string and once at its end, or a lone high
    // half would come out too late or not at all. With nothing pending it does nothing.
    void Flush()
    {
        if (m_high != 0)
            AppendUtf8(m_out, 0xFFFD);
        m_high = 0;
    }

private:
    std::string& m_out;
    unsigned m_high = 0;
};

// Turns the source into tokens on demand. Since a peeked token has already moved m_pos and m_line,
// whatever reads raw source must first go back to it, as RawWord does. It keeps only a view of the
// source, so the string passed in must outlive it.
class Lexer
{
public:
    // prefix: how an error names a line, "line" or "header line".
    Lexer(std::string_view src, std::string prefix, int nFirstLine = 1)
        : m_src(src), m_prefix(std::move(prefix)), m_line(nFirstLine)
    {
        // A UTF-8 byte order mark belongs to no statement; left in place, it would come out as a
        // stray token.
        if (m_src.substr(0, 3) == "\xEF\xBB\xBF")
            m_pos = 3;
    }

    // The reference points into m_peek: it holds only until the next call of Next or RawWord, so
    // callers that need the token longer copy it.
    const Token& Peek()
    {
        if (!m_peek)
            m_peek = Lex();
        return *m_peek;
    }

    Token Next()
    {
        Token t = m_peek ? std::move(*m_peek) : Lex();
        m_peek.reset();
        // Recorded here and not in Lex, so that a token only peeked at is not counted in
        // SourceFrom.
        m_lastEnd = t.end;
        return t;
    }

    // The source from `begin` to the end of the last token taken.
    std::string SourceFrom(size_t begin) const
    {
        return std::string(m_src.substr(begin, m_lastEnd > begin ? m_lastEnd - begin : 0));
    }

    // An unquoted file name: everything up to the next blank.
    std::string RawWord()
    {
        // The parser has peeked to see whether a quoted name follows, and that has split the word:
        // for res\app.ico the peeked token is just res. Going back to its start lets the whole
        // word be taken as raw text.
        if (m_peek)
        {
            m_pos = m_peek->begin;
            m_line = m_peek->line;
            m_peek.reset();
        }
        SkipBlanks();
        size_t begin = m_pos;
        while (m_pos < m_src.size() && !IsSpace(m_src[m_pos]))
            ++m_pos;
        m_bLineStart = false;
        m_lastEnd = m_pos;
        m_lastTokenLine = m_line;
        return std::string(m_src.substr(begin, m_pos - begin));
    }

    [[noreturn]] void Fail(int line, const std::string& message) const
    {
        throw ParseError{m_prefix + " " + std::to_string(line) + ": " + message};
    }

private:
    // Reading past the end gives NUL, which lets the lexer look ahead without a bounds check at
    // each place.
    char At(size_t pos) const { return pos < m_src.size() ? m_src[pos] : '\0'; }

    // m_bLineStart survives blanks and comments and is cleared by a token, so an indented # still
    // begins a directive, while one after a token on the same line is left for Lex.
    void SkipBlanks()
    {
        while (m_pos < m_src.size())
        {
            char c = m_src[m_pos];
            if (c == '\n')
            {
                ++m_line;
                ++m_pos;
                m_bLineStart = true;
            }
            else if (IsSpace(c))
                ++m_pos;
            else if (c == '/' && At(m_pos + 1) == '/')
                SkipLineComment();
            else if (c == '/' && At(m_pos + 1) == '*')
                SkipBlockComment();
            else if (c == '#' && m_bLineStart)
                SkipDirective();
            else
                break;
        }
    }

    void SkipLineComment()
    {
        while (m_pos < m_src.size() && m_src[m_pos] != '\n')
            ++m_pos;
    }

    void SkipBlockComment()
    {
        int nStart = m_line;
        m_pos += 2;
        for (;;)
        {
            if (m_pos >= m_src.size())
                Fail(nStart, "/* comment without */");
            if (m_src[m_pos] == '*' && At(m_pos + 1) == '/')
            {
                m_pos += 2;
                return;
            }
            if (m_src[m_pos] == '\n')
                ++m_line;
            ++m_pos;
        }
    }

    // Preprocessor lines are the Windows build's business, but a code page other
    // than UTF-8 would make every string wrong, so that one is checked.
    void SkipDirective()
    {
        int nStart = m_line;
        std::string text;
        while (m_pos < m_src.size() && m_src[m_pos] != '\n')
        {
            char c = m_src[m_pos];
            // The newline after a backslash belongs to the directive, so it is passed here, with
            // the line counted; otherwise the rest would be read as script.
            if (c == '\\' && At(m_pos + 1) == '\n')
            {
                m_pos += 2;
                ++m_line;
            }
            else if (c == '\\' && At(m_pos + 1) == '\r' && At(m_pos + 2) == '\n')
            {
                m_pos += 3;
                ++m_line;
            }
            else if (c == '/' && At(m_pos + 1) == '/')
                SkipLineComment();
            else if (c == '/' && At(m_pos + 1) == '*')
            {
                SkipBlockComment();
                text += ' ';
            }
            else
            {
                if (!IsSpace(c))
                    text += c;
                ++m_pos;
            }
        }
        const std::string_view kCodePage = "#pragmacode_page(";
        if (text.compare(0, kCodePage.size(), kCodePage) == 0 && text != "#pragmacode_page(65001)")
            Fail(nStart,
                 "the script must be UTF-8, #pragma code_page(65001), not " + text.substr(7));
    }

    Token Lex()
    {
        SkipBlanks();
        Token t;
        t.line = m_line;
        t.begin = m_pos;
        if (m_pos >= m_src.size())
        {
            // "Unexpected end" names the line where the text stopped, not the blank after it.
            if (m_lastTokenLine != 0)
                t.line = m_lastTokenLine;
            t.end = m_pos;
            return t;
        }
        m_bLineStart = false;
        char c = m_src[m_pos];
        // Tested before names, because L is itself a valid start of one and would otherwise split
        // off from its string.
        if (c == 'L' && At(m_pos + 1) == '"')
        {
            ++m_pos;
            LexString(t, true);
        }
        else if (c == '"')
            LexString(t, false);
        else if (IsIdentStart(c))
        {
            while (m_pos < m_src.size() && IsIdentChar(m_src[m_pos]))
                ++m_pos;
            t.kind = Kind::Name;
            t.text = std::string(m_src.substr(t.begin, m_pos - t.begin));
        }
        else if (c >= '0' && c <= '9')
            LexNumber(t);
        else
        {
            // A stray non-ASCII character is one token, so a message shows it whole.
            ++m_pos;
            if (static_cast<unsigned char>(c) >= 0xC0)
                while ((static_cast<unsigned char>(At(m_pos)) & 0xC0) == 0x80)
                    ++m_pos;
            t.kind = Kind::Punct;
            t.text = std::string(m_src.substr(t.begin, m_pos - t.begin));
        }
        t.end = m_pos;
        m_lastTokenLine = m_line;
        return t;
    }

    void LexNumber(Token& t)
    {
        int nBase = 10;
        if (m_src[m_pos] == '0' && (At(m_pos + 1) == 'x' || At(m_pos + 1) == 'X'))
        {
            nBase = 16;
            m_pos += 2;
        }
        size_t digits = m_pos;
        long long value = 0;
        for (;;)
        {
            int d = HexDigit(At(m_pos));
            if (d < 0 || d >= nBase)
                break;
            value = value * nBase + d;
            // Checked after each digit, so value is at most 0xFFFFFFFF before the next
            // multiplication and cannot overflow long long.
            if (value > 0xFFFFFFFFLL)
                Fail(t.line, "number too large");
            ++m_pos;
        }
        while (At(m_pos) == 'L' || At(m_pos) == 'l' || At(m_pos) == 'U' || At(m_pos) == 'u')
            ++m_pos;
        // Catches 0x with no digits after it and words that run on, such as 12ab; the rest of the
        // word is taken first so the message shows it whole.
        if (m_pos == digits || IsIdentChar(At(m_pos)))
        {
            while (IsIdentChar(At(m_pos)))
                ++m_pos;
            Fail(t.line, "malformed number " + std::string(m_src.substr(t.begin, m_pos - t.begin)));
        }
        t.kind = Kind::Number;
        t.value = value;
        t.text = std::string(m_src.substr(t.begin, m_pos - t.begin));
    }

    // The resource compiler's rules: "" is one quote; \n \r \t \a \\ \" and octal
    // and \x escapes; a backslash at the end of a line continues the string; any
    // other backslash is kept as written. In a narrow string an escape is a byte
    // (the script is UTF-8, so escaped bytes are UTF-8 too); in L"..." it is a
    // UTF-16 code unit.
    void LexString(Token& t, bool bWide)
    {
        t.kind = Kind::String;
        ++m_pos; // the opening quote
        std::string& out = t.text;
        WideUnits wide(out);
        // Characters from escapes go through here, since in a wide string they may be half of a
        // surrogate pair; text written plainly is UTF-8 already and is copied byte by byte.
        auto emit = [&](unsigned value)
        {
            if (bWide)
                wide.Add(value);
            else
                out += static_cast<char>(value);
        };
        for (;;)
        {
            // A line may end inside a string only after a backslash. The error names t.line, where
            // the string began, which may be above the current line.
            if (m_pos >= m_src.size() || m_src[m_pos] == '\n' ||
                (m_src[m_pos] == '\r' && At(m_pos + 1) == '\n'))
                Fail(t.line, "string without its closing quote");
            char c = m_src[m_pos];
            if (c == '"')
            {
                if (At(m_pos + 1) != '"')
                {
                    ++m_pos;
                    break;
                }
                emit('"');
                m_pos += 2;
                continue;
            }
            if (c != '\\')
            {
                wide.Flush();
                out += c;
                ++m_pos;
                continue;
            }
            char n = At(m_pos + 1);
            // Nothing is emitted and nothing flushed, so a surrogate pair may even be split over
            // two lines.
            if (n == '\n' || (n == '\r' && At(m_pos + 2) == '\n'))
            {
                m_pos += n == '\n' ? 2 : 3;
                ++m_line;
                continue;
            }
            m_pos += 2;
            switch (n)
            {
            case 'n':
                emit('\n');
                break;
            case 'r':
                emit('\r');
                break;
            case 't':
                emit('\t');
                break;
            case 'a':
                emit('\a');
                break;
            case '\\':
                emit('\\');
                break;
            case '"':
                emit('"');
                break;
            case 'x':
            case 'X':
            {
                unsigned value = 0;
                size_t first = m_pos;
                // At most two digits in a narrow string and four in a wide one: "\x41B" is A
                // followed by B, while L"\x41B" is the single unit 0x41B.
                while (m_pos - first < (bWide ? 4u : 2u) && HexDigit(At(m_pos)) >= 0)
                    value = value * 16 + HexDigit(m_src[m_pos++]);
                if (m_pos == first)
                    Fail(m_line, "\\x without hex digits");
                emit(value);
                break;
            }
            default:
                if (n >= '0' && n <= '7')
                {
                    // Up to three digits, the first already in n: \101 gives (1 * 8 + 0) * 8 + 1 =
                    // 65, the letter A.
                    unsigned value = n - '0';
                    for (int i = 0; i < 2 && At(m_pos) >= '0' && At(m_pos) <= '7'; ++i)
                        value = value * 8 + (m_src[m_pos++] - '0');
                    if (!bWide && value > 0xFF)
                        Fail(m_line, "octal escape above \\377");
                    emit(value);
                }
                else
                {
                    wide.Flush();
                    out += '\\';
                    out += n;
                }
            }
        }
        wide.Flush();
    }

    std::string_view m_src;
    std::string m_prefix;
    size_t m_pos = 0;
    int m_line = 1;
    // Whether only blanks and comments have come since the last newline, which is when # begins a
    // directive.
    bool m_bLineStart = true;
    std::optional<Token> m_peek;
    size_t m_lastEnd = 0;
    int m_lastTokenLine = 0;
};

std::string Describe(const Token& t)
{
    switch (t.kind)
    {
    case Kind::End:
        return "the end of the text";
    case Kind::String:
        return "a string";
    default:
        return "'" + t.text + "'";
    }
}

bool IsPunct(const Token& t, char c)
{
    return t.kind == Kind::Punct && t.text[0] == c;
}

bool IsName(const Token& t, std::string_view name)
{
    return t.kind == Kind::Name && t.text == name;
}

bool IsBlockOpen(const Token& t)
{
    return IsName(t, "BEGIN") || IsPunct(t, '{');
}

bool IsBlockClose(const Token& t)
{
    return IsName(t, "END") || IsPunct(t, '}');
}

// A name is text only when the header defined it as a string. Other names are left to Expr, as in
// a control's first argument, which may be a text or an icon's id.
bool IsText(const Token& t, const Texts& texts)
{
    return t.kind == Kind::String || (t.kind == Kind::Name && texts.count(t.text) != 0);
}

// Adjacent strings and text macros join, as they do once the resource
// compiler's preprocessor has run.
std::string JoinTexts(Lexer& lex, const Texts& texts)
{
    std::string text;
    while (IsText(lex.Peek(), texts))
    {
        Token t = lex.Next();
        text += t.kind == Kind::String ? t.text : texts.find(t.text)->second;
    }
    return text;
}

// The results of -, ~, | and binary + pass through here. Since operands then stay within 1 << 33
// either way, one more step reaches at most 1 << 34 before it is checked, far from overflow.
long long Checked(const Lexer& lex, long long value, int line)
{
    if (value > kValueLimit || value < -kValueLimit)
        lex.Fail(line, "value out of range");
    return value;
}

long long Expr(Lexer& lex, const Symbols& symbols, int depth = 0);

long long Operand(Lexer& lex, const Symbols& symbols, int depth)
{
    Token t = lex.Next();
    // Tested on every call, so a long run of ( or - ends in an error at depth 65, not in a stack
    // overflow. Chains such as A + B + C add no depth.
    if (depth > kMaxNesting)
        lex.Fail(t.line, "expression nested too deeply");
    if (IsPunct(t, '-'))
        return Checked(lex, -Operand(lex, symbols, depth + 1), t.line);
    // Works on 64 bits: ~0x0F is -16, not 0xFFFFFFF0, and so still fits the int that IntExpr
    // wants.
    if (IsPunct(t, '~'))
        return Checked(lex, ~Operand(lex, symbols, depth + 1), t.line);
    if (IsPunct(t, '+'))
        return Operand(lex, symbols, depth + 1);
    if (IsPunct(t, '('))
    {
        long long value = Expr(lex, symbols, depth + 1);
        Token close = lex.Next();
        if (!IsPunct(close, ')'))
            lex.Fail(close.line, "expected ')', found " + Describe(close));
        return value;
    }
    if (t.kind == Kind::Number)
        return t.value;
    // BEGIN and END are names to the lexer; refusing them gives "expected a number or a symbol"
    // where a value is missing, not a complaint about an undefined symbol END.
    if (t.kind == Kind::Name && !IsBlockOpen(t) && !IsBlockClose(t))
    {
        auto it = symbols.find(t.text);
        if (it == symbols.end())
            lex.Fail(t.line, "undefined symbol " + t.text);
        return it->second;
    }
    lex.Fail(t.line, "expected a number or a symbol, found " + Describe(t));
}

// The three operators rank alike and apply from left to right, so 4 | 1 + 4 is (4 | 1) + 4 = 9.
// Reading stops at the first token that is none of them, without taking it, which leaves commas
// and closing parentheses to the caller.
long long Expr(Lexer& lex, const Symbols& symbols, int depth)
{
    long long value = Operand(lex, symbols, depth);
    for (;;)
    {
        const Token& op = lex.Peek();
        if (op.kind != Kind::Punct || (op.text[0] != '+' && op.text[0] != '-' && op.text[0] != '|'))
            return value;
        // Next empties the lookahead, so op is not to be used from here on; t keeps the operator.
        Token t = lex.Next();
        long long rhs = Operand(lex, symbols, depth);
        if (t.text[0] == '+')
            value = Checked(lex, value + rhs, t.line);
        else if (t.text[0] == '-')
            value = Checked(lex, value - rhs, t.line);
        else
            value = Checked(lex, value | rhs, t.line);
    }
}

// Win32 names a script may use without the ids header defining them.
Symbols BuiltinSymbols()
{
    // ReadHeader starts from this table and assigns over it, so a header that defines one of these
    // names wins.
    return {
        {"IDOK", 1},
        {"IDCANCEL", 2},
        {"IDABORT", 3},
        {"IDRETRY", 4},
        {"IDIGNORE", 5},
        {"IDYES", 6},
        {"IDNO", 7},
        {"IDCLOSE", 8},
        {"IDHELP", 9},
        {"IDC_STATIC", -1},
        {"TRUE", 1},
        {"FALSE", 0},
        {"FW_DONTCARE", 0},
        {"FW_THIN", 100},
        {"FW_EXTRALIGHT", 200},
        {"FW_ULTRALIGHT", 200},
        {"FW_LIGHT", 300},
        {"FW_NORMAL", 400},
        {"FW_REGULAR", 400},
        {"FW_MEDIUM", 500},
        {"FW_SEMIBOLD", 600},
        {"FW_DEMIBOLD", 600},
        {"FW_BOLD", 700},
        {"FW_EXTRABOLD", 800},
        {"FW_ULTRABOLD", 800},
        {"FW_HEAVY", 900},
        {"FW_BLACK", 900},
    };
}

// Comments become blanks, newlines stay, so line numbers still count.
std::string StripHeaderComments(const std::string& header)
{
    std::string out = header;
    size_t pos = 0;
    int line = 1;
    while (pos < out.size())
    {
        char c = out[pos];
        if (c == '\n')
            ++line;
        // Quoted text is passed over, so the // in "a//b" is kept. An unmatched quote ends with
        // its line and cannot hide the comments below it.
        if (c == '"' || c == '\'')
        {
            for (++pos; pos < out.size() && out[pos] != c && out[pos] != '\n'; ++pos)
                if (out[pos] == '\\' && pos + 1 < out.size() && out[pos + 1] != '\n')
                    ++pos;
            if (pos < out.size() && out[pos] == c)
                ++pos;
        }
        else if (c == '/' && pos + 1 < out.size() && out[pos + 1] == '/')
        {
            for (; pos < out.size() && out[pos] != '\n'; ++pos)
                out[pos] = ' ';
        }
        else if (c == '/' && pos + 1 < out.size() && out[pos + 1] == '*')
        {
            size_t close = out.find("*/", pos + 2);
            if (close == std::string::npos)
                throw ParseError{"header line " + std::to_string(line) + ": /* comment without */"};
            for (size_t end = close + 2; pos < end; ++pos)
                if (out[pos] != '\n')
                    out[pos] = ' ';
                else
                    ++line;
        }
        else
            ++pos;
    }
    return out;
}

std::string Trim(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// Reads the defines in order, each value seeing only the names above it and the built-in ones.
// Conditions are not evaluated: #if and #ifndef lines are passed over, and the defines between
// them are read whatever they say. A number defined twice keeps the later value.
Macros ReadHeader(const std::string& header)
{
    Macros macros{BuiltinSymbols(), {}};
    std::string text = StripHeaderComments(header);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    size_t pos = 0;
    int line = 1;
    while (pos < text.size())
    {
        // One logical line: a backslash at the end joins the next.
        int nStart = line;
        std::string logical;
        for (;;)
        {
            size_t eol = text.find('\n', pos);
            std::string_view part(text.data() + pos,
                                  (eol == std::string::npos ? text.size() : eol) - pos);
            pos = eol == std::string::npos ? text.size() : eol + 1;
            if (!part.empty() && part.back() == '\r')
                part.remove_suffix(1);
            // The CR is already gone, so a join works with both line ends. A backslash on the last
            // line, with no newline after it, joins nothing.
            bool bJoin = !part.empty() && part.back() == '\\' && eol != std::string::npos;
            if (bJoin)
                part.remove_suffix(1);
            logical += part;
            if (!bJoin)
                break;
            logical += ' ';
            ++line;
        }
        ++line;

        auto fail = [&](const std::string& message) -> void
        { throw ParseError{"header line " + std::to_string(nStart) + ": " + message}; };
        std::string trimmed = Trim(logical);
        if (trimmed.empty())
            continue;
        if (trimmed[0] != '#')
            fail("expected #define or another preprocessor line");
        std::string_view rest = std::string_view(trimmed).substr(1);
        while (!rest.empty() && IsSpace(rest.front()))
            rest.remove_prefix(1);
        if (rest.substr(0, 6) != "define" || (rest.size() > 6 && IsIdentChar(rest[6])))
            continue; // #pragma once, #ifndef, #endif, ...
        rest.remove_prefix(6);
        while (!rest.empty() && IsSpace(rest.front()))
            rest.remove_prefix(1);
        size_t nameEnd = 0;
        while (nameEnd < rest.size() && IsIdentChar(rest[nameEnd]))
            ++nameEnd;
        if (nameEnd == 0 || !IsIdentStart(rest[0]))
            fail("#define without a name");
        std::string name(rest.substr(0, nameEnd));
        rest.remove_prefix(nameEnd);
        // Only a parenthesis right after the name makes a macro with arguments; in #define ID (100
        // + 1) the blank makes it part of the value.
        if (!rest.empty() && rest.front() == '(')
            fail("macro " + name + " takes arguments; only plain values are read");
        std::string value = Trim(rest);
        if (value.empty())
            continue; // an include guard
        Lexer lex(value, "header line", nStart);
        if (IsText(lex.Peek(), macros.texts))
        {
            std::string text = JoinTexts(lex, macros.texts);
            macros.texts[name] = std::move(text);
        }
        else
            macros.numbers[name] = Expr(lex, macros.numbers);
        // Expr stops at the first token it cannot use, so leftovers as in #define A 1 2 show up
        // here.
        if (lex.Peek().kind != Kind::End)
            fail("cannot read the value of " + name + ": " + value);
    }
    return macros;
}

struct ShortForm
{
    const char* pszKeyword;
    const char* pszClass;
    bool bText;         // takes text before the id
    const char* styles; // implied besides WS_CHILD | WS_VISIBLE, blank-separated
};

// From the resource compiler's documentation of each statement.
const ShortForm kShortForms[] = {
    {"LTEXT", "Static", true, "SS_LEFT WS_GROUP"},
    {"RTEXT", "Static", true, "SS_RIGHT WS_GROUP"},
    {"CTEXT", "Static", true, "SS_CENTER WS_GROUP"},
    {"ICON", "Static", true, "SS_ICON"},
    {"PUSHBUTTON", "Button", true, "BS_PUSHBUTTON WS_TABSTOP"},
    {"DEFPUSHBUTTON", "Button", true, "BS_DEFPUSHBUTTON WS_TABSTOP"},
    {"PUSHBOX", "Button", true, "BS_PUSHBOX WS_TABSTOP"},
    {"CHECKBOX", "Button", true, "BS_CHECKBOX WS_TABSTOP"},
    {"AUTOCHECKBOX", "Button", true, "BS_AUTOCHECKBOX WS_TABSTOP"},
    {"STATE3", "Button", true, "BS_3STATE WS_TABSTOP"},
    {"AUTO3STATE", "Button", true, "BS_AUTO3STATE WS_TABSTOP"},
    {"RADIOBUTTON", "Button", true, "BS_RADIOBUTTON WS_TABSTOP"},
    {"AUTORADIOBUTTON", "Button", true, "BS_AUTORADIOBUTTON WS_TABSTOP"},
    {"GROUPBOX", "Button", true, "BS_GROUPBOX"},
    {"EDITTEXT", "Edit", false, "ES_LEFT WS_BORDER WS_TABSTOP"},
    {"LISTBOX", "ListBox", false, "LBS_NOTIFY WS_BORDER"},
    {"COMBOBOX", "ComboBox", false, "CBS_SIMPLE WS_TABSTOP"},
    {"SCROLLBAR", "ScrollBar", false, "SBS_HORZ"},
};

// The predefined classes, as a CONTROL statement may name them unquoted or by atom.
struct PredefinedClass
{
    const char* pszKeyword;
    int nAtom;
    const char* pszClass;
};
// ParseClassName compares both columns: CONTROL may say BUTTON or 0x80 and gets "Button". A quoted
// class name is taken as written and does not pass through this table.
const PredefinedClass kPredefinedClasses[] = {
    {"BUTTON", 0x80, "Button"},   {"EDIT", 0x81, "Edit"},           {"STATIC", 0x82, "Static"},
    {"LISTBOX", 0x83, "ListBox"}, {"SCROLLBAR", 0x84, "ScrollBar"}, {"COMBOBOX", 0x85, "ComboBox"},
};

const std::string_view kMemoryFlags[] = {"PRELOAD",  "LOADONCALL",  "FIXED",
                                         "MOVEABLE", "DISCARDABLE", "PURE",
                                         "IMPURE",   "SHARED",      "NONSHARED"};

// Seeing one of these while looking for a skipped resource's BEGIN means the
// BEGIN is missing and the next resource has started.
const std::string_view kResourceTypes[] = {"ACCELERATORS", "BITMAP",       "CURSOR",  "DIALOG",
                                           "DIALOGEX",     "HTML",         "ICON",    "MENU",
                                           "MENUEX",       "MESSAGETABLE", "RCDATA",  "STRINGTABLE",
                                           "TEXTINCLUDE",  "VERSIONINFO",  "DLGINIT", "TOOLBAR"};

template <size_t N> bool Contains(const std::string_view (&list)[N], std::string_view name)
{
    for (std::string_view item : list)
        if (item == name)
            return true;
    return false;
}

// Each Parse method takes the tokens of its own piece and leaves the next one in the lexer, which
// is what lets Run go on to the following statement. Results go into m_out as they are read, so
// after a ParseError it may be partly filled. The script, the macros and the output must outlive
// the parser, which does not copy them.
class Parser
{
public:
    Parser(const std::string& script, const Macros& macros, ResourceScript& out)
        : m_lex(script, "line"), m_symbols(macros.numbers), m_texts(macros.texts), m_out(out)
    {
    }

    // Only LANGUAGE and STRINGTABLE start a statement themselves; every other one starts with the
    // resource's name or id, and its type follows.
    void Run()
    {
        for (;;)
        {
            Token t = m_lex.Next();
            if (t.kind == Kind::End)
                return;
            if (IsName(t, "LANGUAGE"))
                SkipLanguageArgs();
            else if (IsName(t, "STRINGTABLE"))
                ParseStringTable();
            else if (IsBlockOpen(t) || IsBlockClose(t))
                Fail(t.line, t.text + " outside a resource");
            else if (t.kind == Kind::Name || t.kind == Kind::Number || t.kind == Kind::String)
                ParseResource(t);
            else
                Fail(t.line, "expected a resource statement, found " + Describe(t));
        }
    }

private:
    [[noreturn]] void Fail(int line, const std::string& message) const
    {
        m_lex.Fail(line, message);
    }

    bool AcceptPunct(char c)
    {
        if (!IsPunct(m_lex.Peek(), c))
            return false;
        m_lex.Next();
        return true;
    }

    void ExpectComma(const char* pszWhere)
    {
        Token t = m_lex.Next();
        if (!IsPunct(t, ','))
            Fail(t.line, std::string("expected ',' ") + pszWhere + ", found " + Describe(t));
    }

    // x, y, width, height; pszOwner names them in errors ("the dialog's").
    void ParsePlacement(const char* pszOwner, int* px, int* py, int* pcx, int* pcy)
    {
        const std::string owner = std::string("after ") + pszOwner;
        *px = IntExpr();
        ExpectComma((owner + " x").c_str());
        *py = IntExpr();
        ExpectComma((owner + " y").c_str());
        *pcx = IntExpr();
        ExpectComma((owner + " width").c_str());
        *pcy = IntExpr();
    }

    int IntExpr()
    {
        int line = m_lex.Peek().line;
        long long value = Expr(m_lex, m_symbols);
        // Expr allows up to 1 << 33 so that intermediate results may be large; here the value has
        // to fit an int, so 0xFFFFFFFF is refused.
        if (value < INT_MIN || value > INT_MAX)
            Fail(line, "value out of range");
        return static_cast<int>(value);
    }

    // Strings and the header's text macros, adjacent ones joined.
    std::string StringValue(const char* pszWhat)
    {
        const Token& t = m_lex.Peek();
        if (!IsText(t, m_texts))
            Fail(t.line, std::string("expected ") + pszWhat + " in quotes, found " + Describe(t));
        return JoinTexts(m_lex, m_texts);
    }

    // For icons and dialogs, which are stored by number: a name has to be a symbol with a numeric
    // value, and a quoted name is an error. Skipped resources do not come here and may have other
    // names.
    int ResourceId(const Token& name, const char* pszWhat)
    {
        if (name.kind == Kind::Number)
            return static_cast<int>(name.value);
        if (name.kind == Kind::Name)
        {
            auto it = m_symbols.find(name.text);
            if (it == m_symbols.end())
                Fail(name.line, "undefined symbol " + name.text);
            if (it->second < INT_MIN || it->second > INT_MAX)
                Fail(name.line, "value out of range");
            return static_cast<int>(it->second);
        }
        Fail(name.line, std::string(pszWhat) + " needs a numeric id, not a string name");
    }

    void SkipMemoryFlags()
    {
        while (m_lex.Peek().kind == Kind::Name && Contains(kMemoryFlags, m_lex.Peek().text))
            m_lex.Next();
    }

    // An operand or a +, -, | chain, without looking the names up: LANGUAGE and
    // the like name Windows constants the ids header does not have.
    void SkipValue()
    {
        for (;;)
        {
            Token t = m_lex.Next();
            while (IsPunct(t, '-') || IsPunct(t, '~') || IsPunct(t, '+'))
                t = m_lex.Next();
            if (IsPunct(t, '('))
            {
                for (int depth = 1; depth > 0;)
                {
                    Token u = m_lex.Next();
                    if (u.kind == Kind::End)
                        Fail(t.line, "'(' without ')'");
                    depth += IsPunct(u, '(') ? 1 : IsPunct(u, ')') ? -1 : 0;
                }
            }
            else if (t.kind != Kind::Name && t.kind != Kind::Number)
                Fail(t.line, "expected a value, found " + Describe(t));
            const Token& op = m_lex.Peek();
            if (!IsPunct(op, '+') && !IsPunct(op, '-') && !IsPunct(op, '|'))
                return;
            m_lex.Next();
        }
    }

    void SkipLanguageArgs()
    {
        SkipValue();
        ExpectComma("between LANGUAGE's language and sublanguage");
        SkipValue();
    }

    [[noreturn]] void FailUnclosed(const Token& open) const
    {
        Fail(open.line, open.text + " without " + (open.text == "{" ? "}" : "END"));
    }

    // True, with the closing END taken, once the block that open began is over.
    bool AtBlockEnd(const Token& open)
    {
        const Token& t = m_lex.Peek();
        if (t.kind == Kind::End)
            FailUnclosed(open);
        if (!IsBlockClose(t))
            return false;
        m_lex.Next();
        return true;
    }

    // Expects the block's opening to be the next token. Nested blocks, such as a menu's popups,
    // are counted so that only the matching END ends the skip. The content is still lexed, so an
    // unclosed string or comment inside is an error here too.
    void SkipBlock()
    {
        Token open = m_lex.Next();
        for (int depth = 1; depth > 0;)
        {
            Token t = m_lex.Next();
            if (t.kind == Kind::End)
                FailUnclosed(open);
            if (IsBlockOpen(t))
                ++depth;
            else if (IsBlockClose(t))
                --depth;
        }
    }

    void ParseResource(const Token& name)
    {
        const Token& peeked = m_lex.Peek();
        // The type has to stand on the name's line; without that, a stray word would take the next
        // line's first word as its type. A number is accepted as well, for types given by number.
        if (peeked.line != name.line || (peeked.kind != Kind::Name && peeked.kind != Kind::Number))
            Fail(name.line, "expected a resource type after " + Describe(name));
        Token type = m_lex.Next();
        if (IsName(type, "ICON"))
            ParseIcon(name);
        else if (IsName(type, "DIALOGEX") || IsName(type, "DIALOG"))
            ParseDialog(name);
        else
            SkipResource(type);
    }

    // A resource we do not read: a file on the same line, or options and a block.
    void SkipResource(const Token& type)
    {
        SkipMemoryFlags();
        const Token& t = m_lex.Peek();
        if (t.kind != Kind::End && t.line == type.line && !IsBlockOpen(t))
        {
            if (t.kind == Kind::String)
                StringValue("a file name");
            else
                m_lex.RawWord();
            return;
        }
        for (;;)
        {
            const Token& u = m_lex.Peek();
            if (IsBlockOpen(u))
                return SkipBlock();
            if (u.kind == Kind::End || (u.kind == Kind::Name && Contains(kResourceTypes, u.text)))
                Fail(type.line, "expected BEGIN for the " + type.text + " resource");
            m_lex.Next();
        }
    }

    void ParseIcon(const Token& name)
    {
        int nID = ResourceId(name, "an icon");
        SkipMemoryFlags();
        const Token& t = m_lex.Peek();
        std::string file;
        // An unquoted name must be on the statement's own line, or the next statement's first word
        // would be taken for it. A quoted one may follow on a later line.
        if (t.kind == Kind::String)
            file = StringValue("the icon's file name");
        else if (t.kind != Kind::End && t.line == name.line)
            file = m_lex.RawWord();
        if (file.empty())
            Fail(name.line, "ICON without a file name");
        // emplace keeps the first entry and reports the clash, so a duplicate id is an error and
        // not a silent replacement. Dialogs and strings are handled alike.
        if (!m_out.icons.emplace(nID, file).second)
            Fail(name.line, "a second icon with id " + std::to_string(nID));
    }

    // Changes the set it is given, which may already hold a control's implied styles: NOT
    // WS_TABSTOP on a PUSHBUTTON takes away the one from kShortForms. Order counts, as NOT removes
    // only what is there when it is read.
    void ParseStyles(std::set<std::string>& styles)
    {
        for (;;)
        {
            Token t = m_lex.Next();
            bool bNot = IsName(t, "NOT");
            if (bNot)
                t = m_lex.Next();
            // NOT, BEGIN and END are names too; excluding them makes a | with no style after it
            // fail here and not swallow the block's BEGIN.
            if (t.kind == Kind::Name && !IsName(t, "NOT") && !IsBlockOpen(t) && !IsBlockClose(t))
            {
                if (bNot)
                    styles.erase(t.text);
                else
                    styles.insert(t.text);
            }
            else if (t.kind == Kind::Number && t.value == 0 && !bNot)
            {
                // OR-ing zero adds nothing.
            }
            else if (t.kind == Kind::Number)
                Fail(t.line, "numeric style " + t.text + "; write the style names");
            else
                Fail(t.line, "expected a style name, found " + Describe(t));
            if (!AcceptPunct('|'))
                return;
        }
    }

    void ParseDialog(const Token& name)
    {
        DialogTemplate d;
        d.nID = ResourceId(name, "a dialog");
        d.idName = name.text;
        SkipMemoryFlags();
        ParsePlacement("the dialog's", &d.x, &d.y, &d.cx, &d.cy);
        // The help id is evaluated and dropped, so its symbols must still be defined.
        if (AcceptPunct(','))
            Expr(m_lex, m_symbols); // help id
        ParseDialogOptions(d);

        // ParseDialogOptions returns only with a BEGIN or { next, so open needs no check.
        Token open = m_lex.Next();
        while (!AtBlockEnd(open))
            d.controls.push_back(ParseControl(open.line));
        // Copied because d is moved away before the message could use it.
        int nID = d.nID;
        if (!m_out.dialogs.emplace(nID, std::move(d)).second)
            Fail(name.line, "a second dialog with id " + std::to_string(nID));
    }

    // Takes options in any order until the block opens. Those whose values are not kept are still
    // checked for form; an unknown word is an error, since without its syntax there is no telling
    // where its arguments end.
    void ParseDialogOptions(DialogTemplate& d)
    {
        for (;;)
        {
            const Token& t = m_lex.Peek();
            if (IsBlockOpen(t))
                return;
            if (t.kind != Kind::Name)
                Fail(t.line, "expected BEGIN or a dialog option, found " + Describe(t));
            // t refers to the token that Next now hands over, so only the copy is used from here
            // on.
            Token option = m_lex.Next();
            const std::string& kw = option.text;
            if (kw == "STYLE")
            {
                // Cleared first, so a repeated STYLE replaces the earlier one and does not add to
                // it.
                d.styles.clear();
                ParseStyles(d.styles);
            }
            else if (kw == "EXSTYLE")
            {
                AcceptPunct('=');
                d.exStyles.clear();
                ParseStyles(d.exStyles);
            }
            else if (kw == "CAPTION")
                d.caption = StringValue("the caption");
            else if (kw == "FONT")
            {
                d.nPointSize = IntExpr();
                ExpectComma("after the font size");
                d.fontFace = StringValue("the font's name");
                // The rest is optional but positional: FONT 9, "Face", 700, 1 sets weight and
                // italic and leaves nCharSet as it was.
                if (AcceptPunct(','))
                    d.nWeight = IntExpr();
                if (AcceptPunct(','))
                    d.bItalic = IntExpr() != 0;
                if (AcceptPunct(','))
                    d.nCharSet = IntExpr();
            }
            else if (kw == "MENU" || kw == "CLASS")
            {
                Token value = m_lex.Next();
                if (value.kind != Kind::Name && value.kind != Kind::Number &&
                    value.kind != Kind::String)
                    Fail(value.line, "expected a name after " + kw + ", found " + Describe(value));
            }
            else if (kw == "LANGUAGE")
                SkipLanguageArgs();
            else if (kw == "CHARACTERISTICS" || kw == "VERSION")
                SkipValue();
            else
                Fail(option.line, "unknown dialog option " + kw);
        }
    }

    void ParseControlText(DialogControl& c)
    {
        // A text macro counts as text; any other name has to be a number and becomes nIconID, as
        // in ICON IDI_MAIN, IDC_STATIC, 10, 10.
        if (IsText(m_lex.Peek(), m_texts))
            c.text = StringValue("the control's text");
        else
            c.nIconID = IntExpr();
    }

    void ParseControlId(DialogControl& c)
    {
        // Peek fixes where the id starts and SourceFrom cuts at the last token taken, so IDC_FIRST
        // + 2 is kept as written, without the comma that Expr has only peeked at.
        size_t begin = m_lex.Peek().begin;
        c.nID = IntExpr();
        c.idName = m_lex.SourceFrom(begin);
    }

    std::string ParseClassName()
    {
        Token t = m_lex.Next();
        if (t.kind == Kind::String && !t.text.empty())
            return t.text;
        for (const PredefinedClass& p : kPredefinedClasses)
            if ((t.kind == Kind::Name && t.text == p.pszKeyword) ||
                (t.kind == Kind::Number && t.value == p.nAtom))
                return p.pszClass;
        Fail(t.line, "expected a window class name in quotes, found " + Describe(t));
    }

    // Reads one statement, either the general CONTROL, which spells out class and style, or a
    // short form, whose class and implied styles come from kShortForms. The two order their parts
    // differently: CONTROL has its style before the position, a short form after the size.
    DialogControl ParseControl(int nDialogLine)
    {
        Token kw = m_lex.Next();
        DialogControl c;
        // Set first, so that the statement's own styles add to them and NOT WS_VISIBLE can take
        // one away.
        c.styles = {"WS_CHILD", "WS_VISIBLE"};
        if (IsName(kw, "CONTROL"))
        {
            ParseControlText(c);
            ExpectComma("after CONTROL's text");
            ParseControlId(c);
            ExpectComma("after CONTROL's id");
            c.className = ParseClassName();
            ExpectComma("after CONTROL's class");
            ParseStyles(c.styles);
            ExpectComma("after CONTROL's style");
            ParsePlacement("CONTROL's", &c.x, &c.y, &c.cx, &c.cy);
            ParseControlTail(c);
            return c;
        }

        const ShortForm* pForm = nullptr;
        for (const ShortForm& f : kShortForms)
            if (IsName(kw, f.pszKeyword))
                pForm = &f;
        if (pForm == nullptr)
            Fail(kw.line, "unknown control statement " + Describe(kw) +
                              " inside the BEGIN at line " + std::to_string(nDialogLine));
        const std::string where = std::string("in ") + pForm->pszKeyword;
        c.className = pForm->pszClass;
        // Splits at blanks: "SS_LEFT WS_GROUP" gives two styles. On the last word find returns
        // npos, substr then takes all that is left, and rest becomes empty, which ends the loop.
        for (std::string_view rest = pForm->styles; !rest.empty();)
        {
            size_t blank = rest.find(' ');
            c.styles.insert(std::string(rest.substr(0, blank)));
            rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        }
        if (pForm->bText)
        {
            ParseControlText(c);
            ExpectComma(where.c_str());
        }
        ParseControlId(c);
        ExpectComma(where.c_str());
        c.x = IntExpr();
        ExpectComma(where.c_str());
        c.y = IntExpr();
        // ICON's size is optional: the icon decides it.
        if (IsName(kw, "ICON") && !IsPunct(m_lex.Peek(), ','))
        {
            // An ICON without a size ends here, so cx and cy keep their initial values, and
            // neither styles nor a help id can follow.
            SkipControlData();
            return c;
        }
        ExpectComma(where.c_str());
        c.cx = IntExpr();
        ExpectComma(where.c_str());
        c.cy = IntExpr();
        ParseShortFormTail(c);
        return c;
    }

    // A short form's [, style [, extended-style [, help id]]] after its size.
    void ParseShortFormTail(DialogControl& c)
    {
        if (AcceptPunct(','))
        {
            ParseStyles(c.styles);
            ParseControlTail(c);
        }
        else
            SkipControlData();
    }

    // [, extended-style [, help id]], then the optional data block.
    void ParseControlTail(DialogControl& c)
    {
        if (AcceptPunct(','))
        {
            ParseStyles(c.exStyles);
            if (AcceptPunct(','))
                Expr(m_lex, m_symbols);
        }
        SkipControlData();
    }

    // A BEGIN right after a control opens the control's own data. Left in place, it would reach
    // ParseControl as the next control and fail.
    void SkipControlData()
    {
        if (IsBlockOpen(m_lex.Peek()))
            SkipBlock();
    }

    void ParseStringTable()
    {
        SkipMemoryFlags();
        for (;;)
        {
            const Token& t = m_lex.Peek();
            if (IsName(t, "LANGUAGE"))
            {
                m_lex.Next();
                SkipLanguageArgs();
            }
            else if (IsName(t, "CHARACTERISTICS") || IsName(t, "VERSION"))
            {
                m_lex.Next();
                SkipValue();
            }
            else
                break;
        }
        Token open = m_lex.Next();
        if (!IsBlockOpen(open))
            Fail(open.line, "expected BEGIN after STRINGTABLE, found " + Describe(open));
        while (!AtBlockEnd(open))
        {
            // Kept for the duplicate message, as reading the text may move on to a later line.
            int line = m_lex.Peek().line;
            int nID = IntExpr();
            // The comma may be left out: Expr stops at the text on its own, so IDS_A "text" reads
            // the same as IDS_A, "text".
            AcceptPunct(',');
            std::string text = StringValue("the string");
            if (!m_out.strings.emplace(nID, std::move(text)).second)
                Fail(line, "a second string with id " + std::to_string(nID));
        }
    }

    Lexer m_lex;
    const Symbols& m_symbols;
    const Texts& m_texts;
    ResourceScript& m_out;
};
} // namespace

// Reads into a local result and moves it out only at the end, so on failure *pScript is untouched
// and only *pError is written; on success *pError is left alone. Either pointer may be null. Only
// ParseError is caught: anything else, such as std::bad_alloc, goes on to the caller.
bool ParseResourceScript(const std::string& script, const std::string& header,
                         ResourceScript* pScript, std::string* pError)
{
    try
    {
        Macros macros = ReadHeader(header);
        ResourceScript result;
        Parser(script, macros, result).Run();
        if (pScript != nullptr)
            *pScript = std::move(result);
        return true;
    }
    catch (const ParseError& e)
    {
        if (pError != nullptr)
            *pError = e.message;
        return false;
    }
}
