# cmake -DRCC=<rcc> -DQRC=<file.qrc> -DNAME=<name> -DOUT=<file.cpp> -P qt_rcc_stable.cmake
#
# Runs rcc and keeps only the file name in the comment it writes above each
# file's bytes, where rcc puts the file's absolute path.
execute_process(COMMAND ${RCC} --name ${NAME} -o ${OUT}.tmp ${QRC} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "rcc failed on ${QRC}")
endif()
file(READ ${OUT}.tmp code)
string(REGEX REPLACE "\n( *)// /[^\n]*/([^/\n]+)\n" "\n\\1// \\2\n" code "${code}")
file(WRITE ${OUT} "${code}")
file(REMOVE ${OUT}.tmp)
