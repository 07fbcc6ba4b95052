// The interface file that points the driver's serial link at the simulator.

#include <fstream>

#include "pty_server.h"
#include "tavro_opos.h"

namespace padsim {

bool WriteSerialConfig(const std::string& directory, const std::string& device_path, int baud_rate) {
    std::ofstream file(directory + "/" TAVRO_CONFIG_FILE_NAME, std::ios::trunc);
    file << "<?xml version=\"1.0\"?>\n"
         << "<Interface>\n"
         << "  <RS232 PortNumber=\"1\" BaudRate=\"" << baud_rate
         << "\" ByteSize=\"8\" StopBits=\"1\" Parity=\"None\" Device=\"" << device_path << "\"/>\n"
         << "</Interface>\n";
    file.close();
    return !file.fail();
}

}  // namespace padsim
