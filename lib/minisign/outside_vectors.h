#pragma once

// Fixed vectors made by the outside tool (`minisign -G -W`, then `minisign -S`
// over kOutsideFile), for the tests.
namespace kyp::testing {

inline constexpr char kOutsidePublic[] = "RWRlhkhAtwS4zvXRygAfGZq+AvbepavSdZBZ0iRzfWDF/i7rJI4IXuF7";
// Unencrypted; the tool leaves the checksum field zero.
inline constexpr char kOutsideSecret[] =
    "untrusted comment: minisign encrypted secret key\n"
    "RWQAAEIyAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAZYZIQLcEuM6QYxt5H0j29"
    "IfHzHOlcKHe5PQfXtzjitXAb18aXA9QHPXRygAfGZq+AvbepavSdZBZ0iRzfWDF/i7rJI4IXuF7AAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAA=\n";
inline constexpr char kOutsideFile[] = "hello\n";
inline constexpr char kOutsideSignature[] =
    "untrusted comment: signature from minisign secret key\n"
    "RURlhkhAtwS4zq+OmNxbiW5Fac21UyMoX01b6so+UG/"
    "GM5vHDh9H8qDwWaDYBfniUANwsbag3rA7NvNFtsGzSg47CPh7VS3/"
    "sQk=\n"
    "trusted comment: timestamp:1797567546\tfile:f\thashed\n"
    "t//5h3ZGor9ha1uoXdTDKA/inRtTB0pzbpg9IG1CbO/Uo52s8f8v0iy8wtr0t52Zubct6TBixAevkgxqt493DQ==\n";

}  // namespace kyp::testing
