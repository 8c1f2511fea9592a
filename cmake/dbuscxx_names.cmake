# Replaces '-' by '_' in the name attributes of <arg> elements.
file(READ ${IN} xml)
set(previous "")
while(NOT xml STREQUAL previous)
    set(previous "${xml}")
    string(REGEX REPLACE "(<arg name=\"[A-Za-z0-9_]*)-" "\\1_" xml "${xml}")
endwhile()
file(WRITE ${OUT} "${xml}")
