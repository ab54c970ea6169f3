#pragma once
// ImageLoader: an image name turned into the program's image of that name
// (the resource folder's "<name>.svg" or "<name>.png", else its Images/
// folder's, where the shipped ones are); nothing for no name
// or a name without an image. Names only: no path may lead elsewhere.
//
// Threads: any (QImage only).

#include <QtGui/QImage>

#include <optional>
#include <string>

class ImageLoader {
public:
    static std::optional<QImage> transformedValue(const std::optional<std::string>& name);
    static bool allowsReverseTransformation() { return false; }
};
