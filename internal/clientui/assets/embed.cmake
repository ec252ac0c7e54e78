# Writes a C++ source that holds one file's bytes unchanged, run at build time:
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P embed.cmake
# The source defines assets::detail::<SYMBOL> (const unsigned char[]) and
# assets::detail::<SYMBOL>Size.
foreach(var INPUT OUTPUT SYMBOL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(size EQUAL 0)
  message(FATAL_ERROR "embed.cmake: ${INPUT} is empty")
endif()

# 16 bytes a line, each as 0xNN.
string(REPEAT "[0-9a-f]" 32 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
string(REGEX REPLACE "\n$" "" hex "${hex}")
string(REPLACE "\n" "\n  " hex "${hex}")

get_filename_component(input_name "${INPUT}" NAME)
file(CONFIGURE OUTPUT "${OUTPUT}" @ONLY CONTENT [=[
// Generated from @input_name@ by embed.cmake when the program is built. Do not edit.
#include <cstddef>

namespace assets::detail {

extern const unsigned char @SYMBOL@[];
extern const std::size_t @SYMBOL@Size;

const unsigned char @SYMBOL@[] = {
  @hex@
};
const std::size_t @SYMBOL@Size = @size@;

}  // namespace assets::detail
]=])
