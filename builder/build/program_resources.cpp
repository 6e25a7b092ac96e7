// The self-extractor's resources, written by the builder into the stub
// image, so the stubs themselves carry only their icon: a manifest always,
// a version resource with --version-info, and the packager's icon in place
// of the stub's with --icon.
#include <algorithm>

#include "build/build.h"

// Drops the stub's resources of the given types.
static void DropTypes(std::vector<Resource>& resources, std::initializer_list<uint16_t> types) {
  resources.erase(std::remove_if(resources.begin(), resources.end(),
                                 [&](const Resource& r) {
                                   return std::find(types.begin(), types.end(), r.type) != types.end();
                                 }),
                  resources.end());
}

bool AddProgramResources(const BuildOptions& options, Bytes& stub, PeImage& pe) {
  std::vector<Resource> resources;
  if (!ReadResources(stub.data(), stub.size(), pe, resources)) return Fail("stub: " + FailureText);
  DropTypes(resources, {RESOURCE_MANIFEST});
  resources.push_back({RESOURCE_MANIFEST, 1, RESOURCE_LANGUAGE, MakeManifest(options.elevation)});
  if (!options.versionInfo.empty()) {
    Bytes version;
    if (!MakeVersionInfo(options.versionInfo, version)) return false;
    DropTypes(resources, {RESOURCE_VERSION});
    resources.push_back({RESOURCE_VERSION, 1, RESOURCE_LANGUAGE, version});
  }
  if (!options.iconFile.empty()) {
    Bytes ico;
    std::vector<Resource> icons;
    if (!ReadWholeFile(options.iconFile, ico)) return false;
    if (!IconResources(ico, icons)) return Fail("--icon " + options.iconFile + ": " + FailureText);
    DropTypes(resources, {RESOURCE_ICON, RESOURCE_ICON_GROUP});
    resources.insert(resources.end(), icons.begin(), icons.end());
  }
  uint32_t stubEnd = pe.rawEnd;
  if (!PlaceResources(stub, pe, resources)) return Fail("stub: " + FailureText);
  // No record signature may occur before the archive; the stub was checked,
  // what the builder wrote is checked here, where it can be named.
  uint32_t from = std::min<uint32_t>(stubEnd, static_cast<uint32_t>(stub.size()));
  for (const SectionInfo& s : ReadSections(stub.data(), stub.size(), pe))
    if (s.virtualAddress == DirectoryField(stub.data(), pe, DIRECTORY_RESOURCES, 0)) from = s.rawStart;
  size_t at = FindRecordSignature(stub.data() + from, stub.size() - from);
  if (at != NOT_FOUND)
    return Fail(std::string(options.iconFile.empty() ? "--version-info" : "--icon or --version-info") +
                ": the resources contain the ZIP record signature " + SignatureName(stub.data() + from + at) +
                ", which may not occur before the archive");
  return true;
}
