# Writes a one-page PDF from a text file: the first line is the heading, every
# further line one line of text below it (an empty line leaves a gap). The
# page uses the standard fonts Helvetica and Helvetica-Bold, which every PDF
# viewer has, in WinAnsiEncoding; German letters go in as their Windows-1252
# codes. Lines are not wrapped: keep them short enough for the page.
#
#   cmake -DSOURCE=<text file, UTF-8> -DOUTPUT=<pdf> -P mkpdf.cmake
cmake_minimum_required(VERSION 3.21)

if(NOT SOURCE OR NOT OUTPUT)
    message(FATAL_ERROR "usage: cmake -DSOURCE=<text> -DOUTPUT=<pdf> -P mkpdf.cmake")
endif()

set(letters ä ö ü Ä Ö Ü ß „ “ – °)
set(codes 344 366 374 304 326 334 337 204 223 226 260)

# A PDF string literal of the text, ASCII only.
function(pdf_string out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "(" "\\(" text "${text}")
    string(REPLACE ")" "\\)" text "${text}")
    foreach(letter code IN ZIP_LISTS letters codes)
        string(REPLACE "${letter}" "\\${code}" text "${text}")
    endforeach()
    string(REGEX MATCH "[^ -~]" other "${text}")
    if(other)
        message(FATAL_ERROR "${SOURCE}: a character that has no code here in: ${text}")
    endif()
    set(${out} "(${text})" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE}" text)
string(REPLACE "\r" "" text "${text}")
string(FIND "${text}" "\n" end)
if(end LESS 0)
    set(end -1)
    set(rest "")
else()
    math(EXPR start "${end} + 1")
    string(SUBSTRING "${text}" ${start} -1 rest)
endif()
string(SUBSTRING "${text}" 0 ${end} heading)
pdf_string(title "${heading}")

set(content "0.6 w 56 770 m 539 770 l S\nBT\n/F1 16 Tf\n56 780 Td\n${title} Tj\n/F2 11 Tf\n15 TL\n0 -12 Td\n")
while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" end)
    if(end LESS 0)
        set(line "${rest}")
        set(rest "")
    else()
        string(SUBSTRING "${rest}" 0 ${end} line)
        math(EXPR start "${end} + 1")
        string(SUBSTRING "${rest}" ${start} -1 rest)
    endif()
    pdf_string(shown "${line}")
    string(APPEND content "${shown} '\n")
endwhile()
string(APPEND content "ET\n")
string(LENGTH "${content}" contentLength)

# Offsets in the cross-reference table are ten digits wide.
function(pad10 out number)
    string(LENGTH "${number}" digits)
    math(EXPR zeros "10 - ${digits}")
    string(REPEAT "0" ${zeros} padding)
    set(${out} "${padding}${number}" PARENT_SCOPE)
endfunction()

# Appends the next object to the file and its offset to the table. The
# objects are not a CMake list: the page's text may hold ";".
set(pdf "%PDF-1.4\n")
set(xref "0000000000 65535 f \n")
set(count 0)
function(add_object body)
    math(EXPR count "${count} + 1")
    string(LENGTH "${pdf}" offset)
    pad10(offset ${offset})
    set(xref "${xref}${offset} 00000 n \n" PARENT_SCOPE)
    set(pdf "${pdf}${count} 0 obj\n${body}\nendobj\n" PARENT_SCOPE)
    set(count ${count} PARENT_SCOPE)
endfunction()

add_object("<< /Type /Catalog /Pages 2 0 R >>")
add_object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
add_object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents 6 0 R >>")
add_object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
add_object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
add_object("<< /Length ${contentLength} >>\nstream\n${content}endstream")
add_object("<< /Title ${title} >>")

math(EXPR size "${count} + 1")
string(LENGTH "${pdf}" startxref)
string(APPEND pdf "xref\n0 ${size}\n${xref}trailer\n<< /Size ${size} /Root 1 0 R /Info ${count} 0 R >>\nstartxref\n${startxref}\n%%EOF\n")
file(WRITE "${OUTPUT}" "${pdf}")
