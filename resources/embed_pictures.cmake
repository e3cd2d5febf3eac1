# Writes OUTPUT, a C++ source holding the picture files of PICTURE_DIR as byte
# arrays and the table that finds them by number:
#   cmake -DPICTURE_DIR=dir -DOUTPUT=file.cpp -P embed_pictures.cmake
set(pictures
  102 pic102.rgb  103 pic103.rgb  104 pic104.raw  105 pic105.raw
  106 pic106.jpg  107 pic107.rgb  108 pic108.raw  109 pic109.jpg)

# CMake's expressions have no counted repetition: 24 bytes a line, spelt out.
string(REPEAT "0x..," 24 line_of_bytes)

set(source "// Generated from resources/pictures by embed_pictures.cmake.\n")
string(APPEND source "#include \"resources/picture_table.h\"\n\nnamespace {\n")
set(table "")
list(LENGTH pictures length)
math(EXPR last "${length} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET pictures ${i} number)
  list(GET pictures ${j} name)
  file(READ "${PICTURE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  if(size EQUAL 0)
    set(bytes "0")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(${line_of_bytes})" "\\1\n" bytes "${bytes}")
  endif()
  string(APPEND source "const uint8_t picture${number}[] = {\n${bytes}};\n")
  string(APPEND table "    {${number}, picture${number}, ${size}},\n")
endforeach()
string(APPEND source "} // namespace\n\nconst EmbeddedPicture embeddedPictures[] = {\n${table}};\n")
string(APPEND source "const int embeddedPictureCount = sizeof embeddedPictures / sizeof embeddedPictures[0];\n")

# Only a changed source is rewritten, so that nothing rebuilds needlessly.
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
