#pragma once

// The constant texts that several parts of the tool share: structure labels (their SHA-256 gives
// type ids), DUID labels, random-generator labels and messages. Keep them here, spelled exactly
// as the images and the tool's users see them.

namespace texts {

// ---- structure labels (type ids) ------------------------------------------------------------
inline constexpr const char* LABEL_PUBLIC_MLDSA_KEY = "QZR: PUBLIC MLDSA KEY (FIPS 204 draft 2023-08-24)";

// ---- DUID labels ----------------------------------------------------------------------------

// ---- random-generator personalisation labels ------------------------------------------------
inline constexpr const char* RNG_DBLK_NONCE = "Data-Block Base: nonce";
inline constexpr const char* RNG_LVLX_CERT = "LevelX Cert Base";
inline constexpr const char* RNG_ROOTCERT = "ROOTCERT";
inline constexpr const char* RNG_LVLX_TEMPLATE = "LVLX CERT: fill template";
inline constexpr const char* RNG_RSAKEY = "RSAKey";

// ---- messages -------------------------------------------------------------------------------

}  // namespace texts
