# Writes OUT: one hash over the files named in LIST (relative to ROOT), then each file's own hash
# (so that a refusal can name the files that differ). Written whole or not at all.
#   cmake -DROOT=<folder> -DLIST=<file of relative names> -DOUT=<file> -P write_fingerprint.cmake
file(STRINGS ${LIST} files)
set(lines "")
foreach(f IN LISTS files)
    file(SHA256 ${ROOT}/${f} h)
    string(APPEND lines "${h}  ${f}\n")
endforeach()
string(SHA256 all "${lines}")
file(WRITE ${OUT}.tmp "sources ${all}\n${lines}")
file(RENAME ${OUT}.tmp ${OUT})
