// Runs the real pusher-js client (node build) against the fake cloud:
// connects, subscribes to a private channel authorised through
// /broadcasting/auth, and reports each step as one JSON line on stdout.
// Usage: node check.js <port> <app key> <channel> <event>
'use strict';

const Pusher = require('pusher-js');

const [port, key, channelName, eventName] = process.argv.slice(2);
const report = (step, extra = {}) => process.stdout.write(JSON.stringify({ step, ...extra }) + '\n');

const pusher = new Pusher(key, {
  cluster: 'local',
  wsHost: '127.0.0.1',
  wsPort: Number(port),
  forceTLS: false,
  enabledTransports: ['ws'],
  channelAuthorization: {
    endpoint: `http://127.0.0.1:${port}/broadcasting/auth`,
    transport: 'ajax',
  },
});

const finish = (code) => {
  pusher.disconnect();
  setTimeout(() => process.exit(code), 50);
};

pusher.connection.bind('connected', () => report('connected', { socket_id: pusher.connection.socket_id }));
pusher.connection.bind('error', (error) => report('connection_error', { error: JSON.stringify(error) }));

const channel = pusher.subscribe(channelName);
channel.bind('pusher:subscription_succeeded', () => report('subscribed'));
channel.bind('pusher:subscription_error', (error) => {
  report('subscription_error', { status: error && error.status });
  finish(2);
});
channel.bind(eventName, (data) => {
  report('event', { data });
  finish(0);
});

setTimeout(() => {
  report('timeout');
  finish(3);
}, 20000);
