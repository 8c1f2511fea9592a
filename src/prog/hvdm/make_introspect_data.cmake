# Turns the interface description into the document that Introspect answers:
# the same node with the standard introspection interface added at its end.
file(READ ${IN} xml)
set(introspectable [=[  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg name="data" type="s" direction="out"/>
    </method>
  </interface>
</node>]=])
string(REPLACE "</node>" "${introspectable}" xml "${xml}")
# The description is named without its folder, so that the header is the same
# in every checkout and the compiler cache can reuse what includes it.
get_filename_component(in_name ${IN} NAME)
file(WRITE ${OUT}.tmp "// Generated from ${in_name}; do not edit.\n#pragma once\n\nconstexpr const char* kDmIntrospectData = R\"hv_introspect(${xml})hv_introspect\";\n")
file(RENAME ${OUT}.tmp ${OUT})
