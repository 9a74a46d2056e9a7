#include "demo/demogame.h"

namespace zarndemo {

const char kWorldFile[] = "data/world.pak";

namespace {

constexpr size_t KiB = 1024;
constexpr size_t MiB = 1024 * KiB;

// Overwrites size bytes at offset with other noise: what a real content change does to a packed file.
void Change(std::string& bytes, size_t offset, size_t size, uint32_t seed)
{
    bytes.replace(offset, size, zarntest::Noise(size, seed));
}

std::string Text(const std::string& version, const std::string& what)
{
    return "Zarn demo " + what + ", version " + version + ".\n";
}

zarntest::Tree VersionOne()
{
    zarntest::Tree files;
    files["zarn.exe"] = "\x7f" "ELF" + zarntest::Noise(600 * KiB, 1);
    files[kWorldFile] = zarntest::Noise(5 * MiB, 2);
    files["readme.txt"] = Text("1", "readme");
    for (int i = 1; i <= 12; ++i)
        files["data/textures/tex" + std::to_string(100 + i).substr(1) + ".dds"] = zarntest::Noise(48 * KiB, 100 + i);
    for (int i = 1; i <= 8; ++i)
        files["data/sounds/sound" + std::to_string(i) + ".ogg"] = zarntest::Noise(24 * KiB, 200 + i);
    for (int i = 1; i <= 6; ++i)
        files["maps/map" + std::to_string(i) + ".txt"] = Text("1", "map " + std::to_string(i));
    return files;
}

zarntest::Tree VersionTwo()
{
    zarntest::Tree files = VersionOne();
    Change(files["zarn.exe"], 64 * KiB, 32 * KiB, 11);
    Change(files[kWorldFile], 1 * MiB, 256 * KiB, 12);
    files["readme.txt"] = Text("2", "readme");
    files["maps/map2.txt"] = Text("2", "map 2");
    files["data/textures/tex13.dds"] = zarntest::Noise(48 * KiB, 113);
    files["data/textures/tex14.dds"] = zarntest::Noise(48 * KiB, 114);
    return files;
}

zarntest::Tree VersionThree()
{
    zarntest::Tree files = VersionTwo();
    Change(files["zarn.exe"], 128 * KiB, 64 * KiB, 21);
    Change(files[kWorldFile], 2 * MiB, 2 * MiB, 22);
    files["readme.txt"] = Text("3", "readme");
    files["maps/map7.txt"] = Text("3", "map 7");
    files["data/music/theme.ogg"] = zarntest::Noise(768 * KiB, 23);
    files.erase("data/sounds/sound8.ogg");
    return files;
}

} // namespace

std::vector<DemoVersion> DemoVersions()
{
    return {{"1", VersionOne()}, {"2", VersionTwo()}, {"3", VersionThree()}};
}

} // namespace zarndemo
