# Writes the page's service worker (PAGE/sw.js) from SOURCE: its cache named after a hash of
# the page's files (FILES, a list of names in PAGE), so that every changed build has its own.
set(hashes "")
set(names "")
foreach(file IN LISTS FILES)
  file(SHA256 ${PAGE}/${file} hash)
  string(APPEND hashes "${hash}")
  # The page is asked for by its directory's address too.
  if(file STREQUAL "index.html")
    list(APPEND names "'./'")
  endif()
  list(APPEND names "'${file}'")
endforeach()
string(SHA256 all "${hashes}")
string(SUBSTRING ${all} 0 16 PAGE_HASH)
list(JOIN names ", " PAGE_FILES)
configure_file(${SOURCE} ${PAGE}/sw.js @ONLY)
