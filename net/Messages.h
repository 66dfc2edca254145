#pragma once

// Every message record and codec of the game protocol.

#include "net/EnvironmentMessages.h"
#include "net/Protocol.h"
#include "net/SessionMessages.h"
#include "net/WorldMessages.h"
