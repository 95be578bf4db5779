#include "order_services.h"

TOrderServices& orderServices()
{
    static TOrderServices services;
    return services;
}
