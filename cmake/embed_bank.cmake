# Writes a C++ source that holds a bank file's bytes, so that the bank the program carries is
# the file in data/assignments/ and nothing else.
# Usage: cmake -DBANK_FILE=<bank file> -DOUTPUT=<source to write> -P embed_bank.cmake
file(READ "${BANK_FILE}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
       bytes "${bytes}")
get_filename_component(name "${BANK_FILE}" NAME)
file(WRITE "${OUTPUT}"
     "// Made at build time from data/assignments/${name}: edit that file, not this one.\n"
     "#include <string_view>\n\n"
     "namespace labdesk {\n"
     "namespace {\n"
     "const unsigned char kBytes[] = {\n    ${bytes}0x00};\n"
     "}  // namespace\n\n"
     "// The terminating zero above is not part of the file.\n"
     "extern const std::string_view kBuiltInBankFile;\n"
     "const std::string_view kBuiltInBankFile(reinterpret_cast<const char*>(kBytes),\n"
     "                                        sizeof kBytes - 1);\n\n"
     "}  // namespace labdesk\n")
