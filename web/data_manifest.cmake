# Writes the data file's size and SHA-256 for the page to check it against (-DDATA= -DOUT=).
file(SIZE ${DATA} size)
file(SHA256 ${DATA} sha)
file(WRITE ${OUT} "{\"size\": ${size}, \"sha256\": \"${sha}\"}\n")
