#!/usr/bin/env python3
"""Test-only stand-in for an external RSA signing command.

Usage: fake_signer.py MODE SIGFILE REQFILE

Reads one request (16-byte little-endian header + payload) from stdin, saves the raw request in
REQFILE and answers with the bytes of SIGFILE (a signature prepared by the test) in the way MODE
says. The modes are the rows of MODES below.
"""
import hashlib
import struct
import sys
import time

MAGIC = struct.unpack('<Q', hashlib.sha256(b'RPC: Command Pipe: RSA Sign').digest()[:8])[0] & ~1

# mode: (reply magic, reply sequence, announced length or None for the real one,
#        bytes of the signature sent or None for all, reply in pieces, read input to EOF, exit status)
MODES = {
    'ok':        (MAGIC | 1, 0x8001, None, None, False, False, 0),
    'badmagic':  (MAGIC,     0x8001, None, None, False, False, 0),
    'badseq':    (MAGIC | 1, 0x8000, None, None, False, False, 0),
    'seqabove':  (MAGIC | 1, 0x8002, None, None, False, False, 0),
    'len1025':   (MAGIC | 1, 0x8001, 1025, 0,    False, False, 0),
    'exit1':     (MAGIC | 1, 0x8001, None, None, False, False, 1),
    'pieces':    (MAGIC | 1, 0x8001, None, None, True,  False, 0),
    'readall':   (MAGIC | 1, 0x8001, None, None, False, True,  0),
    'short':     (MAGIC | 1, 0x8001, None, 100,  False, False, 0),
}


def read_exact(stream, n):
    data = b''
    while len(data) < n:
        chunk = stream.read(n - len(data))
        if not chunk:
            sys.exit('fake_signer: request ended early')
        data += chunk
    return data


def main():
    mode, sigfile, reqfile = sys.argv[1:4]
    magic, seq, announced, keep, pieces, readall, status = MODES[mode]
    stdin, stdout = sys.stdin.buffer, sys.stdout.buffer

    if readall:
        request = stdin.read()
    else:
        header = read_exact(stdin, 16)
        request = header + read_exact(stdin, struct.unpack('<QIHH', header)[1])
    with open(reqfile, 'wb') as f:
        f.write(request)

    with open(sigfile, 'rb') as f:
        sig = f.read()
    if keep is not None:
        sig = sig[:keep]
    length = len(sig) if announced is None else announced
    reply = struct.pack('<QIHH', magic, length, seq, 0) + sig

    chunks = [reply[0:5], reply[5:16], reply[16:40], reply[40:]] if pieces else [reply]
    for chunk in chunks:
        stdout.write(chunk)
        stdout.flush()
        if pieces:
            time.sleep(0.02)
    sys.exit(status)


if __name__ == '__main__':
    main()
