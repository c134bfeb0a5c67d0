#!/usr/bin/env python3
"""Test-only RSA signing command with a chosen PSS salt length.

Usage: pss_signer.py KEYFILE SALTLEN [whole-input]

Speaks the signing pipe as the example device signer does and answers with a real RSASSA-PSS
signature (SHA-256, MGF1-SHA-256) of the requested digest under KEYFILE, made with a salt of
SALTLEN bytes. At 32 it signs as the example does; any other length is a signature the tool
must refuse. With whole-input it is a lenient command instead: it reads its input to the end and
signs the last 32 bytes, whatever came before them.
"""
import struct
import subprocess
import sys

from fake_signer import MAGIC, read_exact

HEADER = struct.Struct('<QIHH')


def main():
    key, saltlen = sys.argv[1], int(sys.argv[2])
    if sys.argv[3:] == ['whole-input']:
        digest = sys.stdin.buffer.read()[-32:]
    else:
        magic, length, seq, zero = HEADER.unpack(read_exact(sys.stdin.buffer, HEADER.size))
        if magic != MAGIC or seq != 0x8000 or zero != 0 or length != 32:
            sys.exit('pss_signer: not an RSA signing request')
        digest = read_exact(sys.stdin.buffer, length)
    signature = subprocess.run(
        ['openssl', 'pkeyutl', '-sign', '-inkey', key,
         '-pkeyopt', 'digest:sha256', '-pkeyopt', 'rsa_padding_mode:pss',
         '-pkeyopt', 'rsa_pss_saltlen:%d' % saltlen, '-pkeyopt', 'rsa_mgf1_md:sha256'],
        input=digest, stdout=subprocess.PIPE, check=True).stdout
    sys.stdout.buffer.write(HEADER.pack(MAGIC | 1, len(signature), 0x8001, 0) + signature)
    sys.stdout.buffer.flush()


if __name__ == '__main__':
    main()
