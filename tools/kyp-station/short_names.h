#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kyp {

// A by-path slot's USB tail, what tells one port of a bench from another:
// "pci-0000:00:14.0-usb-0:1.1:1.0" is "usb-0:1.1:1.0"; a name without one as it is.
std::string slotTail(std::string_view slot);

// The serial part of a by-id name, what tells one device from another:
// "usb-Quorvel_Systems_KYP_Handheld_A1B2C3D4E5F1-if00" is "A1B2C3D4E5F1"; a
// name of another form as it is.
std::string serialPart(std::string_view identity);

// Each name shortened by shorten, except where two different names would come
// to the same: those stay whole. Unescaped, as the file system has them.
std::vector<std::string> distinctShortNames(const std::vector<std::string>& names,
                                            std::string (*shorten)(std::string_view));

}  // namespace kyp
