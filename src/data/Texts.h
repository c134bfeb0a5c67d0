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
inline constexpr const char* LABEL_ROOT_CERT = "QZR: ROOT CERTIFICATE";
inline constexpr const char* LABEL_CHIPSET_LVL1_CERT = "QZR: Chipset Level-1 Certificate";
inline constexpr const char* LABEL_CHIPSET_LVL2_CERT = "QZR: Chipset Level-2 Certificate";
inline constexpr const char* LABEL_CHIPSET_LVL3_CERT = "QZR: Chipset Level-3 Certificate";
inline constexpr const char* LABEL_DEVICE_LVL1_CERT = "QZR: Device Level-1 Certificate";
inline constexpr const char* LABEL_DEVICE_LVL2_CERT = "QZR: Device Level-2 Certificate";
inline constexpr const char* LABEL_DEVICE_LVL3_CERT = "QZR: Device Level-3 Certificate";
inline constexpr const char* LABEL_ESP_STANDARD = "QZR: EXTERNAL STARTUP PARAMS (STANDARD)";

// ---- signing-command channel hints (their SHA-256 gives the channel magic) ------------------
inline constexpr const char* RPC_HINT_DEFAULT = "RPC: COMMAND PIPE";
inline constexpr const char* RPC_HINT_RSA_SIGN = "RPC: Command Pipe: RSA Sign";

// ---- DUID labels ----------------------------------------------------------------------------
inline constexpr const char* DUID_CHIPSET_LVL1_CERT = "DUID/CERT: CHIPSET LEVEL-1 CERTIFICATE";
inline constexpr const char* DUID_CHIPSET_LVL2_CERT = "DUID/CERT: CHIPSET LEVEL-2 CERTIFICATE";
inline constexpr const char* DUID_DEVICE_LVL1_CERT = "DUID/CERT: DEVICE LEVEL-1 CERTIFICATE";
inline constexpr const char* DUID_DEVICE_LVL2_CERT = "DUID/CERT: DEVICE LEVEL-2 CERTIFICATE";
// Followed by the image name: BL40, BL31, BL32 or BLxx (chipset); BL30, BL40, BL31, BL32, BL33,
// BLxx or KRNL (device).
inline constexpr const char* DUID_CHIPSET_LVL3_CERT_PREFIX = "DUID/CERT: CHIPSET LEVEL-3 CERTIFICATE: ";
inline constexpr const char* DUID_DEVICE_LVL3_CERT_PREFIX = "DUID/CERT: DEVICE LEVEL-3 CERTIFICATE: ";
// Root certificate labels: "DUID/CERT: " + owner ("CHIPSET" or "DEVICE") + " ROOT CERTIFICATE" +
// the suffix of the metadata or of the root key slots.
inline constexpr const char* DUID_CERT_PREFIX = "DUID/CERT: ";
inline constexpr const char* DUID_ROOT_CERT = " ROOT CERTIFICATE";
inline constexpr const char* DUID_ROOT_CERT_METADATA = " - METADATA";
inline constexpr const char* DUID_ROOT_CERT_PUBKEY = " - ROOT PUBLIC RSA KEY";
inline constexpr const char* OWNER_CHIPSET = "CHIPSET";
inline constexpr const char* OWNER_DEVICE = "DEVICE";
// Followed by the DDR type name ("DDR3 1D", ...).
inline constexpr const char* DUID_DDR_FIRMWARE_PREFIX = "DUID/BLOB: CHIPSET DDR FIRMWARE - ";
// First boot blob, BL2E and BL2X.
inline constexpr const char* DUID_BLOB_CSINIT_PARAMS = "DUID/BLOB: CHIPSET INITIALIZATION PARAMETERS";
inline constexpr const char* DUID_BLOB_DDR_FWDATA = "DUID/BLOB: CHIPSET DDR FIRMWARE AND DATA";
inline constexpr const char* DUID_PARAMS_ESP = "DUID/PARAMS: EXTERNAL STARTUP PARAMETERS";
inline constexpr const char* DUID_BLOB_BL2 = "DUID/BLOB: BL2";
inline constexpr const char* DUID_BLOB_BL2E = "DUID/BLOB: BL2E (REE)";
inline constexpr const char* DUID_BLOB_BL2X = "DUID/BLOB: BL2X (TEE)";
// Device FIP: the header and the blobs.
inline constexpr const char* DUID_DEVICE_FIP_HEADER = "DUID/FIP: DEVICE FIP HEADER";
inline constexpr const char* DUID_BLOB_BL30 = "DUID/BLOB: BL30";
inline constexpr const char* DUID_BLOB_BL40 = "DUID/BLOB: BL40";
inline constexpr const char* DUID_BLOB_BL31 = "DUID/BLOB: BL31";
inline constexpr const char* DUID_BLOB_BL32 = "DUID/BLOB: BL32";
inline constexpr const char* DUID_BLOB_BL33 = "DUID/BLOB: BL33";
inline constexpr const char* DUID_BLOB_KRNL = "DUID/BLOB: KRNL";

// ---- random-generator personalisation labels ------------------------------------------------
inline constexpr const char* RNG_DBLK_NONCE = "Data-Block Base: nonce";
inline constexpr const char* RNG_LVLX_CERT = "LevelX Cert Base";
inline constexpr const char* RNG_ROOTCERT = "ROOTCERT";
inline constexpr const char* RNG_LVLX_TEMPLATE = "LVLX CERT: fill template";
inline constexpr const char* RNG_RSAKEY = "RSAKey";
// Followed by the DDR type name.
inline constexpr const char* RNG_DDRFW_TEMPLATE_PREFIX = "Create Template of ";
// create-boot-blobs templates (BL2X's template uses the BL2E text as well).
inline constexpr const char* RNG_TEMPLATE_BB1ST = "Create Template of 1st Boot Blob";
inline constexpr const char* RNG_TEMPLATE_BL2E = "Create Template of BL2E";
// Device FIP: the header nonce and the blob templates.
inline constexpr const char* RNG_DEVICE_FIP_HEADER = "Device FIP Header";
inline constexpr const char* RNG_BLOB_BL30 = "BLOB BL30";
inline constexpr const char* RNG_BLOB_BL40 = "BLOB BL40";
inline constexpr const char* RNG_BLOB_BL31 = "BLOB BL31";
inline constexpr const char* RNG_BLOB_BL32 = "BLOB BL32";
inline constexpr const char* RNG_BLOB_BL33 = "BLOB BL33";

// ---- messages -------------------------------------------------------------------------------
// Printed on stderr by the RSA signers themselves (the key file and the signing command).
inline constexpr const char* MSG_RSA_SIGN_FAILED = "ERROR: failed when siging RSA (-0x%x)\n";
inline constexpr const char* MSG_RSA_SHA256_FAILED = "ERROR: failed when computing SHA256\n";

}  // namespace texts
