# FEUILLOIR_THREADS chooses how the virtual PC starts its helper threads: over POSIX threads
# (ON), or never, for a host without threads (OFF): the same work then runs on the calling
# thread. FEUILLOIR_THREAD_SOURCE is the one file that implements them.
option(FEUILLOIR_THREADS "Let the virtual PC start helper threads" ON)
if(FEUILLOIR_THREADS)
  set(FEUILLOIR_THREAD_SOURCE ${FEUILLOIR_ROOT}/src/platform/vpc/threads/posix_threads.cpp)
else()
  set(FEUILLOIR_THREAD_SOURCE ${FEUILLOIR_ROOT}/src/platform/vpc/threads/no_threads.cpp)
endif()
