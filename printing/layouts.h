// layouts
#pragma once
