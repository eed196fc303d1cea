#!/bin/sh
# Writes aes_vectors.txt: plain text (hex) <TAB> key text <TAB> stored form, made with openssl
# (AES-128-CBC, PKCS#7 padding, zero IV, the key text's first 16 UTF-8 bytes zero-padded to 16).
# Run from this folder: sh make_vectors.sh
set -e
keyhex() { printf '%s' "$1" | head -c 16 | od -An -tx1 | tr -d ' \n' | sed -e :a -e 's/^.\{1,31\}$/&0/;ta'; }
vector() {
    plain="$1"; key="$2"
    hex=$(printf '%s' "$plain" | od -An -tx1 | tr -d ' \n')
    stored=$(printf '%s' "$plain" | openssl enc -aes-128-cbc -K "$(keyhex "$key")" -iv 00000000000000000000000000000000 | base64 -w0)
    printf '%s\t%s\t%s\n' "$hex" "$key" "$stored"
}
P='K7pR2wQ=>TRX905'
{
    vector 'a' "$P"
    vector '123456789012345' "$P"
    vector '1234567890123456' "$P"
    vector '12345678901234567' "$P"
    vector 'Pässwörd €' "$P"
    vector 'secret' 'a longer pass phrase than sixteen'
    vector 'secret' 'Schlüssel'
} > aes_vectors.txt
