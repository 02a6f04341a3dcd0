// Windows-1252, the single-byte character set of the record files and of character codes.
#pragma once

#include <string>
#include <string_view>

namespace labdesk {

// The character a byte stands for. A bijection on 0-255: the five bytes Windows-1252 leaves
// undefined map to U+0081, U+008D, U+008F, U+0090 and U+009D.
char16_t charFromByte(unsigned char byte);

// The character made from a character code; failure 5 when the code is outside 0-255.
char16_t charFromCode(double code);

// The code of a character: its byte, or 63 ("?") when Windows-1252 cannot hold it.
int codeOfChar(char16_t c);

// Text to bytes. A character Windows-1252 cannot hold is written as "&#N;" with N its code
// point (a surrogate pair is one code point), so nothing typed is lost.
std::string encodeWindows1252(std::u16string_view text);
// The same, appended to `bytes`.
void appendWindows1252(std::string& bytes, std::u16string_view text);
// The same for characters below U+0100 kept one byte each (the byte is the character's number).
void appendWindows1252(std::string& bytes, std::string_view narrowText);

// Bytes to text, one character per byte.
std::u16string decodeWindows1252(std::string_view bytes);
// The same into `text`, whose room is used again: a file read a line at a time costs no
// allocation a line.
void decodeWindows1252(std::string_view bytes, std::u16string& text);

// Turns the "&#N;" references that encodeWindows1252 writes back into their characters. Only
// references to characters that Windows-1252 cannot hold are turned back, so a reference the
// student typed literally stays as typed.
std::u16string expandCharacterReferences(std::u16string text);
// The same in place.
void expandCharacterReferencesIn(std::u16string& text);

// Whether `bytes` read back are just themselves: each byte the character of its own number (none
// of 0x80-0x9F) and no reference to turn back (no '&').
bool readsAsItself(std::string_view bytes);

}  // namespace labdesk
