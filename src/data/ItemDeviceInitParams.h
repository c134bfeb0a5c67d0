#pragma once

#include <cstdint>
#include <memory>

#include "data/BufferedItem.h"
#include "data/Pointer.h"

namespace data {

struct DeviceInitParamsFields {
    std::shared_ptr<Pointer<unsigned char>> d;
};

// Device initialisation parameters: n raw bytes ("d"), neither signed nor encrypted.
class ItemDeviceInitParams : public BufferedItem<DeviceInitParamsFields> {
public:
    explicit ItemDeviceInitParams(uint64_t n);

    uint64_t length() const { return n_; }

private:
    bool buildFields();

    uint64_t n_;
};

}  // namespace data
