// wording
#pragma once
