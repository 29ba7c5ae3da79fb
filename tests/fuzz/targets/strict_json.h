// A strict reader of JSON text (RFC 8259) for the JSON target: UTF-8 only,
// no control characters in strings, \u escapes that name characters (a
// surrogate only as half of a pair), no duplicate member names, nothing after
// the value. It keeps what the target looks at: every string with the path
// of names to it.
#pragma once

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

namespace vormelind_fuzz
{

// Parses JSON by recursive descent over a private copy of the text, with one shared cursor, m_ich.
// Value looks at the next byte and hands over to the method for that kind; Object and Array call
// Value again with a longer path. Each method moves the cursor past what it accepts, and a false
// result passes straight up to Parse with no backtracking. String values are stored as they are
// met, so Strings() describes a whole document only after Parse has returned true.
class StrictJson
{
public:
    // False when the text is not one strict JSON value.
    bool Parse(const std::string &strText)
    {
        m_str = strText;
        m_ich = 0;
        m_strings.clear();
        if (!Value(""))
            return false;
        Space();
        // Anything left after the value and its trailing space makes the text invalid.
        return m_ich == m_str.size();
    }

    // The code points of each string value by its path ("/module/path").
    const std::map<std::string, std::u32string> &Strings() const { return m_strings; }

private:
    std::string m_str;
    size_t m_ich = 0;
    std::map<std::string, std::u32string> m_strings;

    int Peek() const
    {
        // The byte is widened unsigned, so bytes from 0x80 up stay positive and -1 can only mean
        // the end of the text.
        return m_ich < m_str.size() ? static_cast<unsigned char>(m_str[m_ich]) : -1;
    }
    bool Eat(char ch)
    {
        if (Peek() != static_cast<unsigned char>(ch))
            return false;
        ++m_ich;
        return true;
    }
    void Space()
    {
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')
            ++m_ich;
    }
    bool Word(const char *psz)
    {
        for (; *psz; ++psz) {
            if (!Eat(*psz))
                return false;
        }
        return true;
    }

    bool Value(const std::string &strPath)
    {
        Space();
        switch (Peek()) {
        case '{':
            return Object(strPath);
        case '[':
            return Array(strPath);
        case '"': {
            std::u32string str;
            if (!String(&str))
                return false;
            // Only string values are kept, each under its path; a string at the top level has the
            // empty path.
            m_strings[strPath] = str;
            return true;
        }
        case 't':
            return Word("true");
        case 'f':
            return Word("false");
        case 'n':
            return Word("null");
        // The end of the text and stray characters also land here, and Number refuses them for
        // want of a digit.
        default:
            return Number();
        }
    }

    bool Object(const std::string &strPath)
    {
        Eat('{');
        Space();
        if (Eat('}'))
            return true;
        std::vector<std::u32string> rgNames;
        // After a comma the loop demands another name, so {"a":1,} fails in String.
        do {
            Space();
            std::u32string strName;
            if (!String(&strName))
                return false;
            for (const std::u32string &strSeen : rgNames) {
                if (strSeen == strName)
                    return false;
            }
            rgNames.push_back(strName);
            Space();
            if (!Eat(':'))
                return false;
            std::string strChild = strPath + "/";
            // The path holds one char per code point, with '?' for each one beyond ASCII.
            // Different names can therefore share a path, and the later string then replaces the
            // earlier one in the map.
            for (char32_t ch : strName)
                strChild += ch < 0x80 ? static_cast<char>(ch) : '?';
            if (!Value(strChild))
                return false;
            Space();
        } while (Eat(','));
        return Eat('}');
    }

    bool Array(const std::string &strPath)
    {
        Eat('[');
        Space();
        if (Eat(']'))
            return true;
        int i = 0;
        do {
            // Elements are named by their index from 0: in {"a":["x","y"]} the string y is stored
            // under "/a/1".
            if (!Value(strPath + "/" + std::to_string(i++)))
                return false;
            Space();
        } while (Eat(','));
        return Eat(']');
    }

    bool Digits()
    {
        const size_t ichStart = m_ich;
        while (Peek() >= '0' && Peek() <= '9')
            ++m_ich;
        // At least one digit is required, which is what refuses "-", "1." and "1e".
        return m_ich > ichStart;
    }

    bool Number()
    {
        Eat('-');
        // A leading zero must be the whole integer part: 0.5 passes, 01 does not.
        if (Eat('0')) {
            if (Peek() >= '0' && Peek() <= '9')
                return false;
        } else if (!Digits()) {
            return false;
        }
        if (Eat('.') && !Digits())
            return false;
        if (Eat('e') || Eat('E')) {
            // At most one sign is taken, since '-' is tried only when there was no '+'.
            if (!Eat('+'))
                Eat('-');
            if (!Digits())
                return false;
        }
        return true;
    }

    // Reads exactly four hex digits of either case. On failure the cursor stays where it stopped,
    // which is harmless because the whole parse fails.
    bool Hex4(unsigned int *pu)
    {
        *pu = 0;
        for (int i = 0; i < 4; ++i) {
            const int ch = Peek();
            unsigned int uDigit;
            if (ch >= '0' && ch <= '9')
                uDigit = static_cast<unsigned int>(ch - '0');
            else if (ch >= 'a' && ch <= 'f')
                uDigit = static_cast<unsigned int>(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F')
                uDigit = static_cast<unsigned int>(ch - 'A' + 10);
            else
                return false;
            *pu = *pu * 16 + uDigit;
            ++m_ich;
        }
        return true;
    }

    bool Escape(std::u32string *pstr)
    {
        const char *pszSimple = "\"\\/bfnrt";
        // Runs parallel to pszSimple: the character at one index there stands for the code point
        // at the same index here, so both must change together.
        const char32_t rgch[] = {'"', '\\', '/', '\b', '\f', '\n', '\r', '\t'};
        for (int i = 0; pszSimple[i]; ++i) {
            if (Eat(pszSimple[i])) {
                *pstr += rgch[i];
                return true;
            }
        }
        unsigned int u = 0;
        if (!Eat('u') || !Hex4(&u))
            return false;
        if (u >= 0xDC00 && u <= 0xDFFF)
            return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            unsigned int uLow = 0;
            if (!Eat('\\') || !Eat('u') || !Hex4(&uLow) || uLow < 0xDC00 || uLow > 0xDFFF)
                return false;
            u = 0x10000 + ((u - 0xD800) << 10) + (uLow - 0xDC00);
        }
        *pstr += static_cast<char32_t>(u);
        return true;
    }

    // One UTF-8 sequence, shortest form, no surrogates.
    bool Utf8(std::u32string *pstr)
    {
        const unsigned int uLead = static_cast<unsigned int>(Peek());
        int cTrail;
        unsigned int u;
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
        if (uLead >= 0xC2 && uLead <= 0xDF) {
            cTrail = 1;
            u = uLead & 0x1F;
        } else if (uLead >= 0xE0 && uLead <= 0xEF) {
            cTrail = 2;
            u = uLead & 0x0F;
        } else if (uLead >= 0xF0 && uLead <= 0xF4) {
            cTrail = 3;
            u = uLead & 0x07;
        } else {
            return false;
        }
        ++m_ich;
        for (int i = 0; i < cTrail; ++i) {
            const int ch = Peek();
            // The end of the text reads as -1 and fails here too, so a cut sequence is refused.
            if (ch < 0x80 || ch > 0xBF)
                return false;
            u = (u << 6) | (static_cast<unsigned int>(ch) & 0x3F);
            ++m_ich;
        }
        // The smallest code point that needs this many trail bytes. E0 80 80 decodes to 0, below
        // 0x800, and is refused as overlong.
        const unsigned int uMin = cTrail == 1 ? 0x80 : cTrail == 2 ? 0x800 : 0x10000;
        if (u < uMin || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
            return false;
        *pstr += static_cast<char32_t>(u);
        return true;
    }

    // Appends the decoded text to pstr, so callers pass an empty string. Used for member names as
    // well as values.
    bool String(std::u32string *pstr)
    {
        if (!Eat('"'))
            return false;
        for (;;) {
            const int ch = Peek();
            // This covers the end of the text as well, since -1 is below 0x20, so an unterminated
            // string cannot loop for ever.
            if (ch < 0x20)
                return false;
            if (ch == '"') {
                ++m_ich;
                return true;
            }
            if (ch == '\\') {
                ++m_ich;
                if (!Escape(pstr))
                    return false;
            } else if (ch < 0x80) {
                *pstr += static_cast<char32_t>(ch);
                ++m_ich;
            } else if (!Utf8(pstr)) {
                return false;
            }
        }
    }
};

} // namespace vormelind_fuzz
