// search
#pragma once
