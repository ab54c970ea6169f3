#include "Keldar/Data/DataStore.h"

DataStore::~DataStore() = default;
