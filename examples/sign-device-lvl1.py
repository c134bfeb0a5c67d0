#!/usr/bin/env python3
"""Example device signing command for vorn-imagetool (--cmd-signpipe-device-lvl1).

Usage: sign-device-lvl1.py KEYFILE

vorn-imagetool runs the command once per signature, through the shell, and talks to it over
its standard input and output. The request is a 16-byte little-endian header (u64 magic, u32
payload length, u16 sequence number 0x8000, u16 zero) followed by the 32-byte SHA-256 digest to
sign. The reply is the same header with the magic's bit 0 set and sequence number 0x8001,
followed by the raw RSASSA-PSS signature (SHA-256, MGF1-SHA-256, 32-byte salt).

This example signs with a private key file through the openssl command-line tool. A production
signer would hand the digest to an HSM or signing service instead; the tool never sees the key.
"""
import hashlib
import struct
import subprocess
import sys

MAGIC = struct.unpack('<Q', hashlib.sha256(b'RPC: Command Pipe: RSA Sign').digest()[:8])[0] & ~1
HEADER = struct.Struct('<QIHH')


def read_exact(stream, n):
    data = b''
    while len(data) < n:
        chunk = stream.read(n - len(data))
        if not chunk:
            sys.exit('sign-device-lvl1: request ended early')
        data += chunk
    return data


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: sign-device-lvl1.py KEYFILE')
    key = sys.argv[1]
    magic, length, seq, zero = HEADER.unpack(read_exact(sys.stdin.buffer, HEADER.size))
    if magic != MAGIC or seq != 0x8000 or zero != 0 or length != 32:
        sys.exit('sign-device-lvl1: not an RSA signing request')
    digest = read_exact(sys.stdin.buffer, length)
    signature = subprocess.run(
        ['openssl', 'pkeyutl', '-sign', '-inkey', key,
         '-pkeyopt', 'digest:sha256', '-pkeyopt', 'rsa_padding_mode:pss',
         '-pkeyopt', 'rsa_pss_saltlen:32', '-pkeyopt', 'rsa_mgf1_md:sha256'],
        input=digest, stdout=subprocess.PIPE, check=True).stdout
    sys.stdout.buffer.write(HEADER.pack(MAGIC | 1, len(signature), 0x8001, 0) + signature)
    sys.stdout.buffer.flush()


if __name__ == '__main__':
    main()
