# Copies the program's resources beside it with fixed modes: a checkout made
# under a group-writable umask must not give the build's copy of the key
# settings a mode the program refuses to read.
# Usage: cmake -DFROM=<folder> -DTO=<folder> -P CopyResources.cmake
file(MAKE_DIRECTORY "${TO}")
file(COPY "${FROM}/" DESTINATION "${TO}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
