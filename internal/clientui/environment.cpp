#include "clientui/environment.h"

#include <QtGlobal>
#include <initializer_list>

namespace clientui {

namespace {

// The first of `names` whose value is non-empty, or `otherwise`.
QString firstSet(std::initializer_list<const char*> names, const QString& otherwise) {
  for (const char* name : names) {
    QString value = qEnvironmentVariable(name);
    if (!value.isEmpty()) return value;
  }
  return otherwise;
}

}  // namespace

StartSettings readStartSettings() {
  return StartSettings{
      .endpoint = firstSet({"VELMORA_API_URL", "API_URL"}, QString::fromUtf16(kDefaultEndpoint)),
      .token = firstSet({"VELMORA_API_TOKEN", "API_TOKEN"}, QString()),
  };
}

}  // namespace clientui
