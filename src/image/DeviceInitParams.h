#pragma once

#include <cstdint>
#include <memory>

#include "data/ItemDeviceInitParams.h"
#include "image/Base.h"
#include "image/profile/KRVFamily.h"

namespace image {

// Device initialisation parameters: raw bytes handed to the device, not a data block.
// Item-backed families lay them out with data::ItemDeviceInitParams; ardo, corv and dask with
// constants (DeviceInitParamsFixed).
class DeviceInitParamsBase : public Base {
public:
    void setDataBuffer(unsigned char* p, uint64_t n) override;
    uint64_t size() const override;
    // The exact size of the device-init input file.
    virtual uint64_t payloadSize() const;
    // Where the parameters go (the whole image).
    virtual unsigned char* payload() const;

    // The layout item; null for the fixed families.
    std::shared_ptr<data::ItemDeviceInitParams> item;

protected:
    DeviceInitParamsBase() = default;
    explicit DeviceInitParamsBase(std::shared_ptr<data::ItemDeviceInitParams> it) : item(std::move(it)) {}
};

// Item layer over a profile family: the item takes the profile's device-init size.
template <typename P>
class DeviceInitParams : public DeviceInitParamsBase {
public:
    DeviceInitParams() : DeviceInitParamsBase(std::make_shared<data::ItemDeviceInitParams>(P::profile.deviceInitSize)) {}
};

// Fixed layout: the family's device-init size in raw bytes.
class DeviceInitParamsFixed : public DeviceInitParamsBase {
public:
    // Records the bytes only: no item exists.
    void setDataBuffer(unsigned char* p, uint64_t n) override { Base::setDataBuffer(p, n); }
    uint64_t size() const override { return n_; }
    uint64_t payloadSize() const override { return n_; }
    unsigned char* payload() const override { return data(); }

protected:
    explicit DeviceInitParamsFixed(int32_t family);

private:
    uint64_t n_;
};

class DeviceInitParamsFamilyArdo : public DeviceInitParamsFixed {
public:
    DeviceInitParamsFamilyArdo() : DeviceInitParamsFixed(profile::KRV_FAMILY_ARDO) {}
};

class DeviceInitParamsFamilyBelm : public DeviceInitParamsBase {
public:
    DeviceInitParamsFamilyBelm()
        : DeviceInitParamsBase(
              std::make_shared<data::ItemDeviceInitParams>(profile::KRVFamilyBelm::profile.deviceInitSize))
    {
    }
};

class DeviceInitParamsFamilyCorv : public DeviceInitParamsFixed {
public:
    DeviceInitParamsFamilyCorv() : DeviceInitParamsFixed(profile::KRV_FAMILY_CORV) {}
};

class DeviceInitParamsFamilyDask : public DeviceInitParamsFixed {
public:
    DeviceInitParamsFamilyDask() : DeviceInitParamsFixed(profile::KRV_FAMILY_DASK) {}
};

class DeviceInitParamsFamilyFenn : public DeviceInitParams<profile::KRVFamilyFenn> {};
class DeviceInitParamsFamilyElvo : public DeviceInitParams<profile::KRVFamilyElvo> {};
class DeviceInitParamsFamilyGral : public DeviceInitParams<profile::KRVFamilyGral> {};

}  // namespace image
