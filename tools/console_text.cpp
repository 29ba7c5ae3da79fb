/*
 * Converts UTF-16 to UTF-8 in a buffer of fixed size. Utf16ToUtf8 joins surrogate pairs into code
 * points and hands each to PutCodePoint, which advances the shared byte count only when the whole
 * sequence fits. The first one that does not fit ends the loop, so the output is never cut inside
 * a character.
 */
#include "console_text.h"

namespace vormelind_probe
{

namespace
{

// Appends the UTF-8 of code point uch when all of it fits before cbOut - 1.
bool PutCodePoint(unsigned long uch, char *pszOut, size_t cbOut, size_t *pcb)
{
    unsigned char rgb[4];
    size_t cb;
    if (uch < 0x80) {
        rgb[0] = static_cast<unsigned char>(uch);
        cb = 1;
    } else if (uch < 0x800) {
        rgb[0] = static_cast<unsigned char>(0xC0 | (uch >> 6));
        rgb[1] = static_cast<unsigned char>(0x80 | (uch & 0x3F));
        cb = 2;
    } else if (uch < 0x10000) {
        rgb[0] = static_cast<unsigned char>(0xE0 | (uch >> 12));
        rgb[1] = static_cast<unsigned char>(0x80 | ((uch >> 6) & 0x3F));
        rgb[2] = static_cast<unsigned char>(0x80 | (uch & 0x3F));
        cb = 3;
    } else {
        rgb[0] = static_cast<unsigned char>(0xF0 | (uch >> 18));
        rgb[1] = static_cast<unsigned char>(0x80 | ((uch >> 12) & 0x3F));
        rgb[2] = static_cast<unsigned char>(0x80 | ((uch >> 6) & 0x3F));
        rgb[3] = static_cast<unsigned char>(0x80 | (uch & 0x3F));
        cb = 4;
    }
    // One byte stays reserved for the zero. The unsigned subtraction cannot wrap, because cbOut is
    // at least 1 here and *pcb stays at or below cbOut - 1.
    if (cbOut - 1 - *pcb < cb)
        return false;
    for (size_t i = 0; i < cb; ++i)
        pszOut[(*pcb)++] = static_cast<char>(rgb[i]);
    return true;
}

} // namespace

size_t Utf16ToUtf8(const wchar_t *psz, char *pszOut, size_t cbOut)
{
    if (cbOut == 0)
        return 0;
    const unsigned long c_uchReplacement = 0xFFFD;
    size_t cb = 0;
    for (; *psz; ++psz) {
        unsigned long uch = static_cast<unsigned short>(*psz);
        if (uch >= 0xD800 && uch < 0xDC00) {
            // At the end of the text this reads the terminating zero, which is no low surrogate.
            unsigned long uchLow = static_cast<unsigned short>(psz[1]);
            if (uchLow >= 0xDC00 && uchLow < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                uch = 0x10000 + ((uch - 0xD800) << 10) + (uchLow - 0xDC00);
                ++psz;
            } else {
                uch = c_uchReplacement;
            }
        } else if (uch >= 0xDC00 && uch < 0xE000) {
            uch = c_uchReplacement;
        }
        if (!PutCodePoint(uch, pszOut, cbOut, &cb))
            break;
    }
    pszOut[cb] = '\0';
    return cb;
}

} // namespace vormelind_probe
