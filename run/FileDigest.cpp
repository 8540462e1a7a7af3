// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/FileDigest.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace sonmira::run {

namespace {

// Frees the digest context on every way out of sha256OfFile, the throws included.
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Closes the descriptor when it goes out of scope, so a throw from a failed read or a missing
// digest never leaves the file open; it is not copyable, so the close happens exactly once.
struct Descriptor {
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { ::close(fd); }
    int fd;
};

[[noreturn]] void throwReason(int error) {
    throw DigestError(std::system_category().message(error));
}

} // namespace

std::string sha256OfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwReason(errno);
    const Descriptor opened{fd};
    const std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw DigestError("the SHA-256 digest is not available");
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        // A read cut short by a signal before it got any bytes is tried again rather than
        // reported.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throwReason(errno);
        if (got == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    // Each byte becomes two digits, high half first: 0x3A gives "3a", so SHA-256's 32 bytes give
    // 64 characters.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xF];
    }
    return text;
}

} // namespace sonmira::run
