#pragma once

#include <cstdint>
#include <string>

namespace helper {

// One request/reply exchange with an external command, run through the system shell with its
// stdin and stdout joined to two pipes. Each message is a 16-byte little-endian header (magic,
// payload length, sequence number, 0) followed by the payload. The request carries the channel
// magic and sequence 0x8000; the reply must carry the magic with bit 0 set and sequence 0x8001.
// Every failure ends the run; a channel serves one exchange.
class RPCPipe {
public:
    static constexpr uint16_t kFirstSequence = 0x8000;
    static constexpr uint64_t kMaxLength = 0xFFFFFFFFull;

    explicit RPCPipe(std::string command);
    virtual ~RPCPipe();
    RPCPipe(const RPCPipe&) = delete;
    RPCPipe& operator=(const RPCPipe&) = delete;

    // Runs the command, sends the request, reads the reply into reply (capacity bytes) and waits
    // for the command to end with status 0. Returns 0.
    virtual int call(const unsigned char* request, uint64_t requestLen, unsigned char* reply, uint64_t capacity,
                     uint64_t* replyLen);
    // One message each; -1 for a refused message (bad length, magic or sequence number).
    virtual int send(int fd, const unsigned char* payload, uint64_t len);
    virtual int receive(int fd, unsigned char* buffer, uint64_t capacity, uint64_t* len);
    virtual void setMagic(uint64_t magic);
    // The first 8 bytes of SHA-256(text), little-endian, bit 0 cleared.
    virtual void setMagicFromHint(const char* text);

    uint64_t magic() const { return magic_; }

private:
    std::string command_;
    uint64_t magic_ = 0;
    uint16_t sequence_ = kFirstSequence;
};

}  // namespace helper
