#pragma once

// The constant texts that several parts of the tool share: structure labels (their SHA-256 gives
// type ids), DUID labels, random-generator labels and messages. Keep them here, spelled exactly
// as the images and the tool's users see them.

namespace texts {

// ---- structure labels (type ids) ------------------------------------------------------------
inline constexpr const char* LABEL_SHA256_PARTIAL = "SHA256 PARTIAL RESULT";
inline constexpr const char* LABEL_SHA3_512_PARTIAL = "SHA3-512 PARTIAL RESULT";
inline constexpr const char* LABEL_PUBRSA_KEY = "QZR: PUBLIC RSA KEY";
inline constexpr const char* LABEL_PUBLIC_MLDSA_KEY = "QZR: PUBLIC MLDSA KEY (FIPS 204 draft 2023-08-24)";

// ---- signing-command channel hints (their SHA-256 gives the channel magic) ------------------
inline constexpr const char* RPC_HINT_DEFAULT = "RPC: COMMAND PIPE";
inline constexpr const char* RPC_HINT_RSA_SIGN = "RPC: Command Pipe: RSA Sign";

// ---- DUID labels ----------------------------------------------------------------------------
// Followed by the DDR type name ("DDR3 1D", ...).
inline constexpr const char* DUID_DDR_FIRMWARE_PREFIX = "DUID/BLOB: CHIPSET DDR FIRMWARE - ";

// ---- random-generator personalisation labels ------------------------------------------------
inline constexpr const char* RNG_DBLK_NONCE = "Data-Block Base: nonce";
inline constexpr const char* RNG_LVLX_CERT = "LevelX Cert Base";
inline constexpr const char* RNG_ROOTCERT = "ROOTCERT";
inline constexpr const char* RNG_LVLX_TEMPLATE = "LVLX CERT: fill template";
inline constexpr const char* RNG_RSAKEY = "RSAKey";
// Followed by the DDR type name.
inline constexpr const char* RNG_DDRFW_TEMPLATE_PREFIX = "Create Template of ";

// ---- messages -------------------------------------------------------------------------------
// Printed on stderr by the RSA signers themselves (the key file and the signing command).
inline constexpr const char* MSG_RSA_SIGN_FAILED = "ERROR: failed when siging RSA (-0x%x)\n";
inline constexpr const char* MSG_RSA_SHA256_FAILED = "ERROR: failed when computing SHA256\n";

}  // namespace texts
