// A libcrypto.so.3 that has none of the functions the client library calls: found first through
// LD_LIBRARY_PATH, it stands for a broken or foreign libcrypto on the user's system.

extern "C" {

__attribute__((visibility("default"))) unsigned int OPENSSL_version_major() {
    return 3;
}

} // extern "C"
