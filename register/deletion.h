// deletion
#pragma once
